/*
 * Raw property-list values become typed facts about a device here, with a default or an empty
 * result wherever a value is absent or of the wrong kind. The grid figures are recomputed from the
 * raw map at each call, so they follow any change to it. A snapshot is made only when its icon
 * state decodes. The App Library functions then compare the installed apps with the decoded layout
 * in both directions: installed but not placed, and placed but not installed.
 */
#include "VellorayCore/Device.h"

#include <algorithm>
#include <limits>
#include <set>
#include <string_view>

namespace velloray::core {
namespace {

constexpr int kMinGridSide = 2;
constexpr int kMaxGridSide = 12;

bool isGridSide(std::int64_t n) { return n >= kMinGridSide && n <= kMaxGridSide; }

const std::string* textUnder(const PlistValue::Dictionary& dict, std::string_view key) {
  const auto found = dict.find(key);
  return found == dict.end() ? nullptr : found->second.asString();
}

// Swift-like Int(text): an optional sign and decimal digits, nothing else, no overflow.
std::optional<std::int64_t> parseDecimal(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // Empty text and a lone sign both end here, since at least one digit is required.
  if (text.empty()) {
    return std::nullopt;
  }
  // Accumulate negatively so that the lowest int64 parses too.
  std::int64_t value = 0;
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  for (const char c : text) {
    if (c < '0' || c > '9') {
      return std::nullopt;
    }
    const int digit = c - '0';
    // The test runs before the multiplication, which could otherwise overflow. With value at
    // -922337203685477580, the digit 8 gives the same limit and passes, reaching exactly the
    // lowest int64; the digit 9 gives a limit of -922337203685477579 and is refused.
    if (value < (kMin + digit) / 10) {
      return std::nullopt;
    }
    value = value * 10 - digit;
  }
  if (!negative) {
    // The lowest int64 has no positive counterpart, so "-9223372036854775808" parses and the same
    // digits without the minus do not.
    if (value == kMin) {
      return std::nullopt;
    }
    return -value;
  }
  return value;
}

// A missing key and a value that yields no integer give the same empty result, so callers need a
// single default for both.
std::optional<std::int64_t> reported(const PlistValue::Dictionary& raw, std::string_view key) {
  const auto found = raw.find(key);
  if (found == raw.end()) {
    return std::nullopt;
  }
  return found->second.intValue();
}

std::optional<double> reportedMeasure(const PlistValue::Dictionary& raw, std::string_view key) {
  const auto found = raw.find(key);
  if (found == raw.end()) {
    return std::nullopt;
  }
  return found->second.doubleValue();
}

}  // namespace

// The numbers are stored unchecked; limits apply only when they are read. A grid built with 0
// columns therefore answers 4 from columns().
GridMetrics::GridMetrics(std::int64_t columns, std::int64_t rows, std::int64_t dockMax,
                         std::int64_t folderColumns, std::int64_t folderRows)
    : raw{{"homeScreenIconColumns", PlistValue(columns)},
          {"homeScreenIconRows", PlistValue(rows)},
          {"homeScreenIconDockMaxCount", PlistValue(dockMax)},
          {"homeScreenIconFolderColumns", PlistValue(folderColumns)},
          {"homeScreenIconFolderRows", PlistValue(folderRows)}} {}

// A plausible count is taken as it is, and division is tried only on one outside 2 to 12. With 24
// under the column key and 6 rows, 24 divides evenly and gives 4 columns; 25 with 6 rows leaves a
// remainder and falls back to 4.
int GridMetrics::columns() const {
  const auto reportedColumns = reported(raw, "homeScreenIconColumns");
  if (!reportedColumns) {
    return 4;
  }
  if (isGridSide(*reportedColumns)) {
    return static_cast<int>(*reportedColumns);
  }
  // Some devices report the page's total cell count under the column key.
  const auto reportedRows = reported(raw, "homeScreenIconRows");
  // The check for more than zero rows must come first, as it guards the remainder and the division
  // against a zero divisor.
  if (reportedRows && *reportedRows > 0 && *reportedColumns % *reportedRows == 0 &&
      isGridSide(*reportedColumns / *reportedRows)) {
    return static_cast<int>(*reportedColumns / *reportedRows);
  }
  return 4;
}

int GridMetrics::rows() const {
  const auto reportedRows = reported(raw, "homeScreenIconRows");
  return reportedRows && isGridSide(*reportedRows) ? static_cast<int>(*reportedRows) : 6;
}

std::int64_t GridMetrics::dockMaxCount() const {
  return reported(raw, "homeScreenIconDockMaxCount").value_or(4);
}

std::int64_t GridMetrics::folderColumns() const {
  return reported(raw, "homeScreenIconFolderColumns").value_or(3);
}

std::int64_t GridMetrics::folderRows() const {
  return reported(raw, "homeScreenIconFolderRows").value_or(3);
}

std::int64_t GridMetrics::maxPages() const {
  return reported(raw, "homeScreenIconMaxPages").value_or(15);
}

std::optional<double> GridMetrics::screenWidth() const {
  return reportedMeasure(raw, "homeScreenWidth");
}

std::optional<double> GridMetrics::screenHeight() const {
  return reportedMeasure(raw, "homeScreenHeight");
}

// This looks at the reported column figure itself, not at columns(): a cell total of 24 gives
// false even where 4 columns can be derived from it. With 4 columns, a width of 390 gives true,
// 700 or more gives false, and an unreported width counts as narrow.
bool GridMetrics::widgetSizesKnown() const {
  const auto reportedColumns = reported(raw, "homeScreenIconColumns");
  if (!reportedColumns || !isGridSide(*reportedColumns)) {
    return false;
  }
  const auto width = screenWidth();
  return !width || *width < 700;
}

// The first non-empty piece alone decides: "17.4.1" gives 17 and ".18" gives 18, but "beta.3"
// gives 0, because a piece that is not a number does not pass the search on to the next.
std::int64_t DeviceInfo::majorVersion() const {
  std::string_view rest = productVersion;
  while (!rest.empty()) {
    const auto dot = rest.find('.');
    const std::string_view piece = rest.substr(0, dot);
    if (!piece.empty()) {
      return parseDecimal(piece).value_or(0);
    }
    if (dot == std::string_view::npos) {
      break;
    }
    rest.remove_prefix(dot + 1);
  }
  return 0;
}

bool DeviceInfo::isPad() const { return deviceClass == "iPad" || productType.starts_with("iPad"); }

// Only the bundle identifier is essential; everything else falls back to a default, so one odd
// field does not cost the whole app.
std::optional<InstalledApp> InstalledApp::fromRecord(const PlistValue::Dictionary& record) {
  const auto* bundleID = textUnder(record, "CFBundleIdentifier");
  if (bundleID == nullptr) {
    return std::nullopt;
  }
  InstalledApp app;
  app.bundleID = *bundleID;
  // The first key that holds text wins, even if that text is empty. The bundle identifier is the
  // last resort.
  if (const auto* name = textUnder(record, "CFBundleDisplayName")) {
    app.name = *name;
  } else if (const auto* shortName = textUnder(record, "CFBundleName")) {
    app.name = *shortName;
  } else {
    app.name = *bundleID;
  }
  if (const auto* type = textUnder(record, "ApplicationType")) {
    app.type = *type;
  }
  const auto tags = record.find("SBAppTags");
  if (tags != record.end()) {
    if (const auto* elements = tags->second.asArray()) {
      // Elements that are not text are skipped one by one, and the remaining tags keep their
      // order.
      for (const PlistValue& element : *elements) {
        if (const auto* tag = element.asString()) {
          app.tags.push_back(*tag);
        }
      }
    }
  }
  // A missing flag, or one with no boolean value, counts as false.
  const auto flag = [&record](std::string_view key) {
    const auto found = record.find(key);
    return found != record.end() && found->second.boolValue().value_or(false);
  };
  app.launchProhibited = flag("LSApplicationLaunchProhibited");
  app.isAppClip = flag("IsAppClip");
  // The order of the keys shapes the result: "2.1" and "2100" become "2.1/2100", and a single part
  // stands without a slash. Changing this format would change the icon cache's key for an
  // unchanged app.
  for (const std::string_view key : {"CFBundleShortVersionString", "CFBundleVersion"}) {
    if (const auto* part = textUnder(record, key)) {
      app.version += (app.version.empty() ? "" : "/") + *part;
    }
  }
  return app;
}

bool InstalledApp::isHidden() const {
  return std::find(tags.begin(), tags.end(), "hidden") != tags.end();
}

Result<DeviceSnapshot, PlistError> DeviceSnapshot::make(DeviceInfo info, PlistValue iconState,
                                                        GridMetrics metrics,
                                                        std::vector<InstalledApp> apps) {
  // The layout is decoded before iconState is moved into the snapshot below; the other way round,
  // it would be read from a moved-from value.
  auto layout = HomeLayout::fromIconState(iconState);
  if (!layout) {
    return fail(layout.error());
  }
  return DeviceSnapshot{std::move(info), std::move(iconState), std::move(*layout),
                        std::move(metrics), std::move(apps)};
}

const std::set<std::string, std::less<>>& AppLibrary::neverShown() {
  // The set is built on the first call and shared by all later ones.
  static const std::set<std::string, std::less<>> kNeverShown = {
      "com.apple.FTMInternal",
      "com.apple.Posters.ImagePlaygroundPosterApp",
      "com.apple.PreviewShell",
      "com.apple.TVRemoteApp",
      "com.apple.sidecar",
      "com.apple.webapp",
      "com.apple.appleseed.FeedbackAssistant",
  };
  return kNeverShown;
}

std::vector<InstalledApp> AppLibrary::libraryOnly(const std::vector<InstalledApp>& installed,
                                                  const HomeLayout& layout) {
  const auto placed = layout.placedIdentifiers();
  std::vector<InstalledApp> result;
  for (const InstalledApp& app : installed) {
    if (!placed.contains(app.bundleID) && !neverShown().contains(app.bundleID) && !app.isHidden()) {
      result.push_back(app);
    }
  }
  // Byte order of UTF-8 text is code-point order.
  std::stable_sort(result.begin(), result.end(), [](const InstalledApp& a, const InstalledApp& b) {
    // Strings compare their bytes as unsigned values, so non-ASCII text sorts after ASCII. Entries
    // with the same identifier keep the device's order, thanks to the stable sort.
    return a.bundleID < b.bundleID;
  });
  return result;
}

std::vector<const AppIcon*> AppLibrary::notInstalled(const HomeLayout& layout,
                                                     const std::vector<InstalledApp>& installed) {
  // These are views into the strings of installed, which must stay unchanged while the set is in
  // use.
  std::set<std::string_view, std::less<>> known;
  for (const InstalledApp& app : installed) {
    known.insert(app.bundleID);
  }
  // This set owns its strings, because each identifier it receives is local to one pass of the
  // loop.
  std::set<std::string, std::less<>> seen;
  std::vector<const AppIcon*> missing;
  for (const Item* item : layout.allItems()) {
    const AppIcon* icon = item->app();
    if (icon == nullptr) {
      continue;
    }
    // Either identifier the device knows is enough: it finds the app by either.
    std::string bundleID = icon->bundleID();
    // The insertion comes last so that only missing apps are recorded. It reports false for an
    // identifier already seen, so an app placed twice is returned once, at its first position.
    // Moving the string is fine here because nothing reads it afterwards.
    if (!known.contains(bundleID) && !known.contains(icon->storedIdentifier()) &&
        seen.insert(std::move(bundleID)).second) {
      missing.push_back(icon);
    }
  }
  return missing;
}

}  // namespace velloray::core
