/*
 * Makes up home screens from a small random generator, in two styles. device() builds a consistent
 * device from a shape: it fills the dock, the folders and the pages, and then writes an app record
 * for each app it placed. randomIconState() instead mixes well-formed and odd entries to try out a
 * decoder. Each draw advances m_state, so adding, removing or reordering a draw changes the data
 * that follows it. m_appSerial also lives on between calls, which keeps newly numbered apps apart.
 */
#include "Support/LayoutGenerator.h"

#include <algorithm>
#include <array>
#include <chrono>

#include "VellorayCore/HomeLayout.h"

namespace velloray::testsupport {
namespace {

using core::PlistValue;
using P = PlistValue;

// Apps every device has, as SpringBoard names them.
constexpr std::array<const char*, 36> kSystemApps = {
    "com.apple.mobilephone",
    "com.apple.mobilesafari",
    "com.apple.MobileSMS",
    "com.apple.mobilemail",
    "com.apple.camera",
    "com.apple.mobileslideshow",
    "com.apple.mobilecal",
    "com.apple.mobilenotes",
    "com.apple.reminders",
    "com.apple.Maps",
    "com.apple.weather",
    "com.apple.mobiletimer",
    "com.apple.Music",
    "com.apple.podcasts",
    "com.apple.tv",
    "com.apple.news",
    "com.apple.stocks",
    "com.apple.Health",
    "com.apple.Passbook",
    "com.apple.Preferences",
    "com.apple.AppStore",
    "com.apple.calculator",
    "com.apple.compass",
    "com.apple.VoiceMemos",
    "com.apple.MobileAddressBook",
    "com.apple.facetime",
    "com.apple.findmy",
    "com.apple.shortcuts",
    "com.apple.Home",
    "com.apple.iBooks",
    "com.apple.DocumentsApp",
    "com.apple.measure",
    "com.apple.Translate",
    "com.apple.freeform",
    "com.apple.tips",
    "com.apple.Magnifier",
};

// Some words have accented, Japanese or Cyrillic letters, so generated names can take more bytes
// than characters in UTF-8.
constexpr std::array<const char*, 24> kWords = {
    "Notes",  "Photo", "Chat",  "Map",   "Track",  "Budget", "Daily",  "Pocket",
    "Studio", "Cloud", "Quest", "Radio", "Ticket", "Recipe", "Garden", "Sketch",
    "Café",   "Über",  "Ärzte", "東京",  "Метро",  "Zoom",   "Pixel",  "Focus",
};

constexpr std::array<const char*, 12> kFolderNames = {
    "Utilities", "Productivity", "Social",   "Games",   "Travel",    "Finance",
    "Health",    "Shopping",     "Creative", "Reading", "Kids 🧸", "Entertainment"};

// Each owner is also in kSystemApps, so a device large enough to place all of those has a record
// for every widget's owner.
constexpr std::array<const char*, 8> kWidgetOwners = {
    "com.apple.weather", "com.apple.mobilecal", "com.apple.reminders", "com.apple.Music",
    "com.apple.news",    "com.apple.stocks",    "com.apple.Health",    "com.apple.mobileslideshow"};

// Gives exactly the asked number of digits, filled from the right: 0x1F with 4 digits is "001F",
// and 0x1234 with 2 digits keeps only "34". Beyond 16 digits the 64-bit value is used up and the
// front stays zero.
std::string hex(std::uint64_t value, int digits) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text(static_cast<std::size_t>(digits), '0');
  for (int i = digits - 1; i >= 0; --i) {
    text[static_cast<std::size_t>(i)] = kDigits[value & 0xf];
    value >>= 4;
  }
  return text;
}

PlistValue::Date someDate(std::uint64_t salt) {
  // Spread over 2020-2025, whole seconds as the device writes them.
  return PlistValue::Date(
      std::chrono::seconds(1577836800 + static_cast<std::int64_t>(salt % 180'000'000)));
}

// Counts the grid cells a widget takes up, with an unknown size name counted as small. The width
// is cut to the grid: a size 6 cells wide and 2 high would count as 4 * 2 = 8 on a grid of 4
// columns.
int cellArea(const std::string& size, int columns) {
  const auto cells = core::WidgetItem::cells(
      core::WidgetItem::sizeFromRawValue(size).value_or(core::WidgetItem::Size::small));
  return std::min(cells.columns, columns) * cells.rows;
}

}  // namespace

LayoutShape LayoutShape::iPhone() {
  LayoutShape shape;
  shape.info = {"00008110-000A1B2C3D4E5F60", "Generated iPhone", "iPhone15,2", "17.4.1", "iPhone"};
  // The raw dictionary is copied, extended and wrapped again below. emplace() leaves a key alone
  // that is already there, so these lines add values but cannot override one.
  core::PlistValue::Dictionary metrics = core::GridMetrics(4, 6, 4, 3, 3).raw;
  metrics.emplace("homeScreenIconMaxPages", P(15));
  metrics.emplace("homeScreenWidth", P(430.0));
  metrics.emplace("homeScreenHeight", P(932.0));
  shape.metrics = core::GridMetrics(std::move(metrics));
  shape.dockCount = 4;
  shape.pageCount = 15;
  // With 15 pages, 16 folders come to two per page in device(), which puts them on the first eight
  // pages.
  shape.folderCount = 16;
  shape.minFolderApps = 12;
  shape.maxFolderApps = 18;
  shape.widgetSizes = {"medium", "small", "large", "small"};
  shape.webClipCount = 4;
  shape.libraryOnlyCount = 40;
  return shape;
}

LayoutShape LayoutShape::maximalIPad() {
  LayoutShape shape;
  shape.info = {"00008103-001C2D3E4F506172", "Generated iPad", "iPad13,4", "17.4", "iPad"};
  core::PlistValue::Dictionary metrics = core::GridMetrics(6, 5, 6, 4, 4).raw;
  metrics.emplace("homeScreenIconMaxPages", P(15));
  metrics.emplace("homeScreenWidth", P(1024.0));
  metrics.emplace("homeScreenHeight", P(1366.0));
  shape.metrics = core::GridMetrics(std::move(metrics));
  shape.dockCount = 6;
  shape.pageCount = 15;
  shape.folderCount = 20;
  shape.minFolderApps = 52;
  shape.maxFolderApps = 60;
  // between(1, 1) returns 1 without a draw, so each page that takes widgets tries exactly one.
  shape.maxWidgetsPerPage = 1;
  shape.widgetSizes = {"small", "medium", "large", "extraLarge", "small", "medium"};
  shape.webClipCount = 8;
  shape.libraryOnlyCount = 120;
  return shape;
}

// Adds an odd constant to the state and mixes a copy of the sum. The addition wraps at 64 bits,
// which is well defined for unsigned values, and the state passes through every 64-bit value
// before it repeats.
std::uint64_t LayoutGenerator::next() {
  // splitmix64: tiny, fast, and the same everywhere.
  std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

// Both ends are included: between(2, 5) has a span of 4, the remainder is 0 to 3, and the result
// is 2 to 5. An empty or single-value range gives low and draws nothing, so the state does not
// move.
int LayoutGenerator::between(int low, int high) {
  if (high <= low) {
    return low;
  }
  const auto span = static_cast<std::uint64_t>(high - low) + 1;
  return low + static_cast<int>(next() % span);
}

// Joins one or two words without a space and may add a number, as in "PhotoChat 7". Names can
// repeat; only identifiers tell apps apart.
std::string LayoutGenerator::appName() {
  std::string name = kWords[static_cast<std::size_t>(between(0, kWords.size() - 1))];
  if (chance(60)) {
    name += kWords[static_cast<std::size_t>(between(0, kWords.size() - 1))];
  }
  if (chance(15)) {
    name += " " + std::to_string(between(2, 24));
  }
  return name;
}

// Both identifier keys hold the same text. randomEntry() relies on this when it removes one of
// them and leaves the other.
PlistValue LayoutGenerator::appEntry(const std::string& bundleID, const std::string& name) {
  PlistValue::Dictionary entry{
      {"bundleIdentifier", P(bundleID)},
      {"displayIdentifier", P(bundleID)},
      {"displayName", P(name)},
      {"bundleVersion", P(std::to_string(between(1, 900)) + "." + std::to_string(between(0, 40)))},
      {"iconModDate", P(someDate(next()))},
  };
  if (chance(10)) {
    entry.emplace("badgeValue", P(between(1, 99)));
  }
  return entry;
}

PlistValue LayoutGenerator::widgetEntry(const std::string& size) {
  const std::string owner =
      kWidgetOwners[static_cast<std::size_t>(between(0, kWidgetOwners.size() - 1))];
  const std::string uniqueIdentifier = hex(next(), 16) + "-" + hex(next(), 16);
  PlistValue::Dictionary entry{
      {"iconType", P("custom")},
      {"gridSize", P(size)},
      {"elementType", P("widget")},
      {"containerBundleIdentifier", P(owner)},
      {"uniqueIdentifier", P(uniqueIdentifier)},
  };
  if (chance(25)) {
    // A stack: several widgets the device cycles through.
    PlistValue::Array elements;
    const int count = between(2, 5);
    for (int i = 0; i < count; ++i) {
      const std::string elementOwner =
          kWidgetOwners[static_cast<std::size_t>(between(0, kWidgetOwners.size() - 1))];
      elements.push_back(PlistValue::Dictionary{
          {"containerBundleIdentifier", P(elementOwner)},
          {"extensionBundleIdentifier", P(elementOwner + ".widget")},
          {"kind", P("com.example.widget.kind" + std::to_string(i))},
          {"uniqueIdentifier", P(hex(next(), 32))},
          {"gridSize", P(size)},
      });
    }
    // In a stack the owners are named by the elements, so the entry's own one is taken out. Every
    // element has the size of the whole stack.
    entry.erase("containerBundleIdentifier");
    entry.emplace("elements", P(std::move(elements)));
    entry.emplace("userSelectedElementIdentifier", P(hex(next(), 32)));
  }
  return entry;
}

PlistValue LayoutGenerator::webClipEntry(int index) {
  const std::string identifier = hex(next(), 32);
  return PlistValue::Dictionary{
      {"webClipIdentifier", P(identifier)},
      {"displayIdentifier", P(identifier)},
      {"displayName", P("Site " + std::to_string(index))},
      {"webClipURL", P("https://example.org/" + std::to_string(index))},
      {"iconModDate", P(someDate(next()))},
  };
}

// The dock is filled first, then the folders, then the pages, so the system apps land in the dock
// and the first folders and numbered apps take over once they run out. With the iPhone shape, 4 of
// the 36 go into the dock and the other 32 into the first two or three folders.
GeneratedDevice LayoutGenerator::device(const LayoutShape& shape) {
  const int columns = shape.metrics.columns();
  const int cellsPerPage = shape.metrics.iconsPerPage();
  // At least 1, because a page size of zero would never equal the count tested below, and the
  // whole folder would end up on one page.
  const int folderPageSize = static_cast<int>(
      std::max<std::int64_t>(1, shape.metrics.folderColumns() * shape.metrics.folderRows()));

  std::vector<std::pair<std::string, std::string>> placed;  // identifier, name
  std::size_t systemIndex = 0;
  // Each call yields an app not yet placed on this device and notes it in placed, from which the
  // app records are written later. Taking apps only through here keeps the icon state and the
  // records in step.
  const auto nextApp = [&]() -> std::pair<std::string, std::string> {
    std::pair<std::string, std::string> app;
    if (systemIndex < kSystemApps.size()) {
      const std::string id = kSystemApps[systemIndex++];
      // The name is the part after the last dot: "com.apple.camera" becomes "camera".
      app = {id, id.substr(id.rfind('.') + 1)};
    } else {
      ++m_appSerial;
      // The serial makes the identifier unique, while the remainder lets vendors recur: serial 98
      // gives "com.vendor1.app98".
      app = {"com.vendor" + std::to_string(m_appSerial % 97) + ".app" + std::to_string(m_appSerial),
             appName()};
    }
    placed.push_back(app);
    return app;
  };

  PlistValue::Array dock;
  for (int i = 0; i < shape.dockCount; ++i) {
    const auto app = nextApp();
    dock.push_back(appEntry(app.first, app.second));
  }

  std::vector<PlistValue> folders;
  for (int f = 0; f < shape.folderCount; ++f) {
    const int count = between(shape.minFolderApps, shape.maxFolderApps);
    PlistValue::Array pages;
    PlistValue::Array page;
    for (int i = 0; i < count; ++i) {
      const auto app = nextApp();
      page.push_back(appEntry(app.first, app.second));
      // With 9 icons to a folder page, 14 apps make pages of 9 and 5. The moved-from array is
      // assigned anew so that the next page starts empty.
      if (static_cast<int>(page.size()) == folderPageSize) {
        pages.emplace_back(std::move(page));
        page = {};
      }
    }
    // Without this test, 18 apps at 9 to a page would leave an empty third page.
    if (!page.empty()) {
      pages.emplace_back(std::move(page));
    }
    folders.push_back(PlistValue::Dictionary{
        {"displayName",
         P(std::string(kFolderNames[static_cast<std::size_t>(f) % kFolderNames.size()]))},
        {"listType", P("folder")},
        {"iconLists", P(std::move(pages))},
    });
  }

  PlistValue::Array iconState;
  iconState.emplace_back(std::move(dock));
  // Rounds up, so that the pages together offer enough places: 20 folders on 15 pages give (20 +
  // 14) / 15 = 2 per page. Without pages the division is skipped.
  const int foldersPerPage =
      shape.pageCount > 0 ? (shape.folderCount + shape.pageCount - 1) / shape.pageCount : 0;
  std::size_t widgetTurn = 0;
  std::size_t folderTurn = 0;
  int webClips = 0;
  for (int p = 0; p < shape.pageCount; ++p) {
    PlistValue::Array page;
    int cells = 0;
    // Widgets go first so that the page packs without holes, as people arrange them.
    const int widgets =
        shape.widgetSizes.empty() ? 0 : (p % 3 == 2 ? 0 : between(1, shape.maxWidgetsPerPage));
    for (int w = 0; w < widgets; ++w) {
      // The turn moves on even if the widget does not fit, so a size too large for this page is
      // passed over and the next page starts with the size after it.
      const std::string& size = shape.widgetSizes[widgetTurn++ % shape.widgetSizes.size()];
      // Widgets must leave at least 4 cells free for other items. On a page of 24 cells, widgets
      // of 16 and 4 cells reach the limit of 20, and one more ends the loop.
      if (cells + cellArea(size, columns) > cellsPerPage - 4) {
        break;
      }
      cells += cellArea(size, columns);
      page.push_back(widgetEntry(size));
    }
    // Folders spread evenly over the first pages.
    for (int f = 0; f < foldersPerPage && folderTurn < folders.size() && cells < cellsPerPage;
         ++f) {
      page.push_back(std::move(folders[folderTurn++]));
      ++cells;
    }
    // At most one web clip goes on each page with an odd index, so the four of the iPhone shape
    // land at 1, 3, 5 and 7. webClipCount is an upper limit.
    if (webClips < shape.webClipCount && p % 2 == 1 && cells < cellsPerPage) {
      page.push_back(webClipEntry(++webClips));
      ++cells;
    }
    // Fills the page to the last cell. A folder or web clip counts as one cell, like an app.
    while (cells < cellsPerPage) {
      const auto app = nextApp();
      page.push_back(appEntry(app.first, app.second));
      ++cells;
    }
    iconState.emplace_back(std::move(page));
  }
  // Folders that found no page go onto the last page, as the device would overflow them.
  while (folderTurn < folders.size()) {
    // The dock was added first, so back() exists even for a shape without pages; the folders then
    // go into the dock.
    iconState.back().asArray()->push_back(std::move(folders[folderTurn++]));
  }

  GeneratedDevice device;
  device.info = shape.info;
  device.metrics = shape.metrics;
  device.iconState = PlistValue(std::move(iconState));
  const auto record = [&](const std::string& id, const std::string& name, bool hidden) {
    PlistValue::Dictionary entry{
        {"CFBundleIdentifier", P(id)},
        {"CFBundleName", P(name)},
        {"CFBundleDisplayName", P(name)},
        {"CFBundleVersion", P(std::to_string(between(1, 500)))},
        {"ApplicationType", P(id.starts_with("com.apple.") ? "System" : "User")},
    };
    if (hidden) {
      entry.emplace("SBAppTags", P::array({"hidden"}));
    }
    device.appRecords.push_back(std::move(entry));
  };
  // Apps inside folders are in placed as well and get their record here; web clips are not, as
  // they are no installed apps.
  for (const auto& [id, name] : placed) {
    record(id, name, false);
  }
  for (int i = 0; i < shape.libraryOnlyCount; ++i) {
    // Carries on the serial of the placed apps, so that these library-only apps cannot share an
    // identifier with them.
    ++m_appSerial;
    record("com.library" + std::to_string(i % 13) + ".app" + std::to_string(m_appSerial), appName(),
           false);
  }
  record("com.apple.webapp", "Web App", false);
  record("com.example.hidden", "Hidden", true);
  // The installation proxy lists apps in no particular order.
  for (std::size_t i = device.appRecords.size(); i > 1; --i) {
    // Shuffles from the back: the last open place is swapped with a random one at or before it,
    // and the open part shrinks by one. This comes before the apps are decoded, so apps and
    // appRecords keep the same order.
    std::swap(device.appRecords[i - 1], device.appRecords[next() % i]);
  }
  for (const auto& entry : device.appRecords) {
    // The result is used without a test, so every record built above must hold what fromRecord()
    // needs.
    device.apps.push_back(*core::InstalledApp::fromRecord(entry));
  }
  return device;
}

// One roll picks the kind of entry: 1 to 40 an app, up to 55 a bare identifier, up to 65 a folder,
// up to 78 a widget, up to 88 a web clip, up to 94 a dictionary without an identifier, and the
// rest values that are no icon at all. The tests run in rising order, so a changed limit also
// changes the share of the next kind.
PlistValue LayoutGenerator::randomEntry(int depth) {
  const int roll = between(1, 100);
  const auto identifier = [this]() {
    ++m_appSerial;
    // Now and then an identifier repeats, as in layouts edited by hand.
    const int serial = chance(3) ? between(1, m_appSerial) : m_appSerial;
    return "com.random" + std::to_string(serial % 11) + ".app" + std::to_string(serial);
  };
  if (roll <= 40) {
    const std::string id = identifier();
    PlistValue entry = appEntry(id, appName());
    // At most one of the two keys is removed, so the app can still be identified.
    if (chance(15)) {
      entry.asDictionary()->erase("bundleIdentifier");
    } else if (chance(10)) {
      entry.asDictionary()->erase("displayIdentifier");
    }
    return entry;
  }
  if (roll <= 55) {
    return P(identifier());
  }
  // The depth limit ends the recursion: folders occur at depths 0 to 2. At depth 3 a roll of 56 to
  // 65 falls through to the widgets instead.
  if (roll <= 65 && depth < 3) {
    PlistValue::Array pages;
    const int pageCount = between(0, 3);
    for (int p = 0; p < pageCount; ++p) {
      if (chance(10)) {
        // Puts text where a list of entries belongs, so a reader of folder pages meets a value of
        // the wrong type.
        pages.push_back(P("not a page"));
        continue;
      }
      PlistValue::Array page;
      const int count = between(0, 9);
      for (int i = 0; i < count; ++i) {
        page.push_back(randomEntry(depth + 1));
      }
      pages.emplace_back(std::move(page));
    }
    PlistValue::Dictionary folder{{"iconLists", P(std::move(pages))}, {"listType", P("folder")}};
    if (chance(90)) {
      folder.emplace(
          "displayName",
          P(std::string(
              kFolderNames[static_cast<std::size_t>(between(0, kFolderNames.size() - 1))])));
    }
    return folder;
  }
  if (roll <= 78) {
    // "small" is listed twice and so comes up twice as often. "Large" and "huge" stand beside the
    // four names that the shapes use.
    static constexpr std::array<const char*, 7> kSizes = {"small", "medium", "large", "extraLarge",
                                                          "small", "Large",  "huge"};
    PlistValue widget =
        widgetEntry(kSizes[static_cast<std::size_t>(between(0, kSizes.size() - 1))]);
    if (chance(10)) {
      widget.asDictionary()->erase("gridSize");
    }
    return widget;
  }
  if (roll <= 88) {
    PlistValue clip = webClipEntry(between(1, 999));
    if (chance(20)) {
      clip.asDictionary()->erase("displayIdentifier");
    }
    return clip;
  }
  if (roll <= 94) {
    // Has a name but no identifier, folder list or widget size to tell its kind by.
    return PlistValue::Dictionary{{"displayName", P(appName())}, {"mystery", P(between(0, 9))}};
  }
  switch (between(0, 4)) {
    case 0:
      return P(between(-5, 5));
    case 1:
      return P(chance(50));
    case 2:
      return P(PlistValue::Data{1, 2, 3});
    case 3:
      return P(someDate(next()));
    default:
      return P::array({"nested", 1});
  }
}

// Produces either of two outer forms from the same parts: an array with the dock first and the
// pages after it, or a dictionary with the dock under "buttonBar" and the pages under "iconLists".
// Grid sizes play no part, so pages can be empty or hold up to 36 entries.
PlistValue LayoutGenerator::randomIconState() {
  PlistValue::Array dock;
  const int dockCount = between(0, 6);
  for (int i = 0; i < dockCount; ++i) {
    // Starting at depth 3 rules out folders, so only the dock entries that start at 0 can become
    // one.
    dock.push_back(randomEntry(chance(20) ? 0 : 3));
  }
  PlistValue::Array pages;
  const int pageCount = between(0, 12);
  for (int p = 0; p < pageCount; ++p) {
    PlistValue::Array page;
    const int count = chance(10) ? 0 : between(1, 36);
    for (int i = 0; i < count; ++i) {
      page.push_back(randomEntry(0));
    }
    pages.emplace_back(std::move(page));
  }
  if (chance(70)) {
    PlistValue::Array list;
    list.emplace_back(std::move(dock));
    for (auto& page : pages) {
      list.push_back(std::move(page));
    }
    return list;
  }
  PlistValue::Dictionary state{{"buttonBar", P(std::move(dock))},
                               {"iconLists", P(std::move(pages))}};
  // Adds a further list of plain identifiers next to the dock and the pages, in the dictionary
  // form only.
  if (chance(50)) {
    state.emplace("ignored", P::array({"com.library.one", "com.library.two"}));
  }
  return state;
}

// Counts what the decoder makes of the state, not the raw entries. A state that does not decode
// gives 0, the same as an empty layout, so the result alone cannot tell them apart.
std::size_t entryCount(const PlistValue& iconState) {
  auto layout = core::HomeLayout::fromIconState(iconState);
  return layout ? layout->allItems().size() : 0;
}

}  // namespace velloray::testsupport
