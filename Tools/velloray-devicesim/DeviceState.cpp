/*
 * Holds the changing state of one simulated device and brings the layouts it is given into the
 * list form it reports. The constructor first builds the rules from the installed apps, then
 * passes the saved or configured layout through normaliseIconState(); later writes and
 * replacements take the same path and are saved if there is a state file. The rules grow as
 * layouts bring in web clips, so the order of writes matters. Apart from saveLocked(), whose
 * caller holds the lock, the methods take m_mutex for their whole run, so a change is seen
 * complete or not at all.
 */
#include "velloray-devicesim/DeviceState.h"

#include <set>

#include "VellorayCore/AtomicFile.h"

namespace velloray::devicesim {
namespace {

using core::fail;
using core::PlistValue;
using Identifiers = std::set<std::string, std::less<>>;

// A missing key and a value that is not a string both give an empty string, so callers treat the
// two alike.
std::string textUnder(const PlistValue& value, std::string_view key) {
  const PlistValue* found = value[key];
  return found != nullptr && found->asString() != nullptr ? *found->asString() : std::string();
}

// One of the three marks is enough. Callers have to ask this before or together with isFolder(),
// because an entry can carry a widget mark and an "iconLists" array at once.
bool isWidget(const PlistValue& entry) {
  return textUnder(entry, "iconType") == "custom" || entry["elementType"] != nullptr ||
         entry["gridSize"] != nullptr;
}

bool isFolder(const PlistValue& entry) {
  const PlistValue* pages = entry["iconLists"];
  return pages != nullptr && pages->asArray() != nullptr;
}

// The order of preference matters, since the result becomes the key in knownEntries. Apps, below,
// prefer their bundle identifier instead.
std::string webClipIdentifier(const PlistValue& entry) {
  std::string identifier = textUnder(entry, "displayIdentifier");
  return identifier.empty() ? textUnder(entry, "webClipIdentifier") : identifier;
}

std::string appIdentifier(const PlistValue& entry) {
  std::string identifier = textUnder(entry, "bundleIdentifier");
  return identifier.empty() ? textUnder(entry, "displayIdentifier") : identifier;
}

// Declared ahead because the two functions call each other to go down into folders.
PlistValue::Array expandEntries(const PlistValue::Array& entries, IconStateRules& rules,
                                const Identifiers& ignored);

// One written entry as the device keeps it, or nothing when the device drops it.
std::optional<PlistValue> expandEntry(const PlistValue& entry, IconStateRules& rules,
                                      const Identifiers& ignored) {
  if (const std::string* identifier = entry.asString()) {
    // Checked before the lookup, so an ignored name is dropped even when it is installed.
    if (ignored.contains(*identifier)) {
      return std::nullopt;
    }
    const auto known = rules.knownEntries.find(*identifier);
    if (known == rules.knownEntries.end()) {
      return std::nullopt;  // nothing installed by that name
    }
    // The bare name is replaced by the full dictionary, which is how a short written form comes
    // back complete when the layout is read.
    return known->second;
  }
  if (entry.asDictionary() == nullptr) {
    return std::nullopt;
  }
  // Widgets pass through whole: nothing inside them is expanded or compared with the ignored
  // names.
  if (isWidget(entry)) {
    return entry;
  }
  if (isFolder(entry)) {
    // Working on a copy keeps the folder's other keys, such as its name; only the pages are
    // replaced.
    PlistValue folder = entry;
    PlistValue::Array pages;
    for (const PlistValue& page : *entry["iconLists"]->asArray()) {
      if (page.asArray() == nullptr) {
        continue;
      }
      PlistValue::Array kept = expandEntries(*page.asArray(), rules, ignored);
      // Pages left empty vanish, but the folder itself stays even if it has no pages left.
      if (!kept.empty()) {
        pages.emplace_back(std::move(kept));
      }
    }
    (*folder.asDictionary())["iconLists"] = PlistValue(std::move(pages));
    return folder;
  }
  if (entry["webClipURL"] != nullptr || entry["webClipIdentifier"] != nullptr) {
    if (const std::string identifier = webClipIdentifier(entry); !identifier.empty()) {
      // Remembers the web clip, so that a later entry or write can name it by a bare string and
      // iconPng() will draw an icon for it. The latest entry replaces an earlier one.
      rules.knownEntries.insert_or_assign(identifier, entry);
    }
    return entry;
  }
  if (entry["bundleIdentifier"] != nullptr || entry["displayIdentifier"] != nullptr) {
    // Unlike a bare string, a dictionary is not looked up in knownEntries: unless ignored, it is
    // kept as written.
    if (ignored.contains(appIdentifier(entry))) {
      return std::nullopt;
    }
  }
  return entry;
}

// Keeps the order and closes the gaps: with B unknown, the names A, B, C become the entries of A
// and C. Duplicates are kept.
PlistValue::Array expandEntries(const PlistValue::Array& entries, IconStateRules& rules,
                                const Identifiers& ignored) {
  PlistValue::Array kept;
  kept.reserve(entries.size());
  for (const PlistValue& entry : entries) {
    if (auto expanded = expandEntry(entry, rules, ignored)) {
      kept.push_back(std::move(*expanded));
    }
  }
  return kept;
}

// Gathers the identifiers already on show, folders included, so that normaliseIconState() does not
// place an app twice.
void collectPlaced(const PlistValue::Array& entries, Identifiers& placed) {
  for (const PlistValue& entry : entries) {
    if (const std::string* identifier = entry.asString()) {
      placed.insert(*identifier);
    } else if (isFolder(entry) && !isWidget(entry)) {
      for (const PlistValue& page : *entry["iconLists"]->asArray()) {
        if (page.asArray() != nullptr) {
          collectPlaced(*page.asArray(), placed);
        }
      }
    } else {
      // Either key may name the app, so both are recorded. A missing one adds an empty string,
      // which matches no app that has an identifier.
      placed.insert(textUnder(entry, "bundleIdentifier"));
      placed.insert(textUnder(entry, "displayIdentifier"));
    }
  }
}

}  // namespace

// Returns a list whose first item is the dock and whose others are pages. With A and B installed
// and X not, [[A], [X], [B, X]] becomes [[A], [B]], names standing for full entries. Nothing is
// returned when the value is neither form. The rules may gain web clips on the way.
std::optional<PlistValue> normaliseIconState(const PlistValue& written, IconStateRules& rules) {
  PlistValue::Array dock;
  std::vector<PlistValue::Array> pages;
  Identifiers ignored;
  bool dictionaryForm = false;

  if (const PlistValue::Array* lists = written.asArray()) {
    for (std::size_t index = 0; index < lists->size(); ++index) {
      const PlistValue::Array* entries = (*lists)[index].asArray();
      // In the list form one item that is not a list rejects the whole layout; the dictionary form
      // below merely skips such pages.
      if (entries == nullptr) {
        return std::nullopt;
      }
      if (index == 0) {
        dock = *entries;
      } else {
        pages.push_back(*entries);
      }
    }
  } else if (written.asDictionary() != nullptr) {
    dictionaryForm = true;
    if (const PlistValue* bar = written["buttonBar"]; bar != nullptr && bar->asArray()) {
      dock = *bar->asArray();
    }
    if (const PlistValue* found = written["iconLists"]; found != nullptr && found->asArray()) {
      for (const PlistValue& page : *found->asArray()) {
        if (page.asArray() != nullptr) {
          pages.push_back(*page.asArray());
        }
      }
    }
    if (const PlistValue* names = written["ignored"]; names != nullptr && names->asArray()) {
      for (const PlistValue& name : *names->asArray()) {
        if (name.asString() != nullptr) {
          ignored.insert(*name.asString());
        }
      }
    }
  } else {
    return std::nullopt;
  }

  PlistValue::Array result;
  // The dock is added even when empty, because position 0 must stay the dock; empty pages are
  // dropped.
  result.emplace_back(expandEntries(dock, rules, ignored));
  for (const PlistValue::Array& page : pages) {
    PlistValue::Array kept = expandEntries(page, rules, ignored);
    if (!kept.empty()) {
      result.emplace_back(std::move(kept));
    }
  }

  // Only the dictionary form gets missing apps added. A list leaves out what it does not name.
  if (dictionaryForm && rules.placesUnlistedApps) {
    Identifiers placed;
    for (const PlistValue& list : result) {
      collectPlaced(*list.asArray(), placed);
    }
    for (const std::string& app : rules.visibleApps) {
      if (placed.contains(app) || ignored.contains(app)) {
        continue;
      }
      const auto known = rules.knownEntries.find(app);
      if (known == rules.knownEntries.end()) {
        continue;
      }
      // A size of 1 means that there is only the dock. With 24 icons to a page, a last page of 23
      // takes one more app and the next app opens a new page. A folder or widget counts as one
      // entry.
      if (result.size() == 1 ||
          static_cast<std::int64_t>(result.back().asArray()->size()) >= rules.iconsPerPage) {
        result.emplace_back(PlistValue::Array{});
      }
      result.back().asArray()->push_back(known->second);
    }
  }
  return PlistValue(std::move(result));
}

// The later members copy from m_config because the parameter has already been moved from, which
// requires m_config to be declared before them.
SimulatedDevice::SimulatedDevice(DeviceConfig config, std::string knownHostID,
                                 std::optional<std::filesystem::path> stateFile)
    : m_config(std::move(config)),
      m_knownHostID(std::move(knownHostID)),
      m_stateFile(std::move(stateFile)),
      m_values(m_config.values),
      m_attached(m_config.attached),
      m_locked(m_config.locked),
      m_faults(m_config.faults) {
  for (const PlistValue::Dictionary& app : m_config.apps) {
    // Each configured app must have a string identifier here: at() throws on a missing key, and
    // the pointer is used unchecked.
    const std::string identifier = *app.at("CFBundleIdentifier").asString();
    std::string name = textUnder(PlistValue(app), "CFBundleDisplayName");
    if (name.empty()) {
      name = textUnder(PlistValue(app), "CFBundleName");
    }
    if (name.empty()) {
      name = identifier;
    }
    m_rules.knownEntries.insert_or_assign(identifier, PlistValue::dictionary({
                                                          {"bundleIdentifier", identifier},
                                                          {"displayIdentifier", identifier},
                                                          {"displayName", name},
                                                      }));
    bool hidden = false;
    if (const auto tags = app.find("SBAppTags"); tags != app.end() && tags->second.asArray()) {
      for (const PlistValue& tag : *tags->second.asArray()) {
        hidden = hidden || (tag.asString() != nullptr && *tag.asString() == "hidden");
      }
    }
    // A hidden app stays in knownEntries, so a layout can still name it; it is only left out of
    // the apps placed automatically.
    if (!hidden) {
      m_rules.visibleApps.push_back(identifier);
    }
  }
  const auto columns = m_config.metrics.find("homeScreenIconColumns");
  const auto rows = m_config.metrics.find("homeScreenIconRows");
  if (columns != m_config.metrics.end() && rows != m_config.metrics.end() &&
      columns->second.intValue() && rows->second.intValue()) {
    // 4 columns and 6 rows give 24. The lower bound of 1 keeps a zero in the metrics from
    // producing a page size of 0.
    m_rules.iconsPerPage =
        std::max<std::int64_t>(1, *columns->second.intValue() * *rows->second.intValue());
  }
  m_rules.placesUnlistedApps = m_config.placesUnlistedApps;

  std::optional<PlistValue> state;
  // A file that cannot be read, lacks the key or holds no valid layout leaves the state empty, and
  // the configured layout is used instead. The rules must be complete by now, since names are
  // resolved through them.
  if (m_stateFile && std::filesystem::exists(*m_stateFile)) {
    if (auto saved = PlistValue::fromFile(*m_stateFile)) {
      if (const PlistValue* kept = (*saved)["iconState"]) {
        state = normaliseIconState(*kept, m_rules);
      }
    }
  }
  if (!state) {
    state = normaliseIconState(m_config.iconState, m_rules);
  }
  // The last resort is an empty dock without pages, which keeps the rule that a dock is present.
  m_iconState = state.value_or(PlistValue(PlistValue::Array{PlistValue(PlistValue::Array{})}));
}

bool SimulatedDevice::attached() const {
  std::lock_guard lock(m_mutex);
  return m_attached;
}

void SimulatedDevice::setAttached(bool attached) {
  std::lock_guard lock(m_mutex);
  m_attached = attached;
}

bool SimulatedDevice::locked() const {
  std::lock_guard lock(m_mutex);
  return m_locked;
}

void SimulatedDevice::setLocked(bool locked) {
  std::lock_guard lock(m_mutex);
  m_locked = locked;
}

PlistValue SimulatedDevice::iconState() const {
  std::lock_guard lock(m_mutex);
  return m_iconState;
}

// The refusals come before normaliseIconState(), so a write refused for its form or by keepsLayout
// adds no web clips to the rules.
WriteOutcome SimulatedDevice::writeIconState(const PlistValue& written) {
  std::lock_guard lock(m_mutex);
  const IconStateForm form =
      written.asArray() != nullptr ? IconStateForm::list : IconStateForm::dictionary;
  if (written.asArray() == nullptr && written.asDictionary() == nullptr) {
    return WriteOutcome::shapeRejected;
  }
  if (!m_config.acceptedForms.contains(form)) {
    return WriteOutcome::formIgnored;
  }
  if (m_config.keepsLayout) {
    return WriteOutcome::layoutKept;
  }
  auto state = normaliseIconState(written, m_rules);
  // Reached by a list holding something other than lists, which the check above lets through.
  if (!state) {
    return WriteOutcome::shapeRejected;
  }
  m_iconState = std::move(*state);
  // The new layout is already in place, so a failed save does not undo it or change the outcome;
  // the reason is left for saveError().
  saveLocked();
  return WriteOutcome::applied;
}

core::Result<void, std::string> SimulatedDevice::replaceIconState(const PlistValue& replacement) {
  std::lock_guard lock(m_mutex);
  auto state = normaliseIconState(replacement, m_rules);
  if (!state) {
    return fail(std::string("not an icon state (a list of lists, or a dictionary)"));
  }
  m_iconState = std::move(*state);
  saveLocked();
  return {};
}

// Counts the request, then returns the first fault due for it. The count goes up whether or not a
// fault follows, so requestCounts() includes failed requests.
std::optional<Fault> SimulatedDevice::takeFault(std::string_view request) {
  std::lock_guard lock(m_mutex);
  if (const auto counted = m_requestCounts.find(request); counted != m_requestCounts.end()) {
    ++counted->second;
  } else {
    m_requestCounts.emplace(std::string(request), 1);
  }
  for (Fault& fault : m_faults) {
    if (fault.request != request || fault.times == 0) {
      continue;
    }
    // With skip 2 and times 1, the first two requests pass, the third gets the fault and the
    // fourth passes. While one fault is skipping, the search goes on, so a later one may still
    // apply.
    if (fault.skip > 0) {
      --fault.skip;
      continue;
    }
    // A negative count is left alone, so such a fault does not run out.
    if (fault.times > 0) {
      --fault.times;
    }
    if (fault.detach) {
      m_attached = false;
    }
    return fault;
  }
  return std::nullopt;
}

std::map<std::string, std::int64_t, std::less<>> SimulatedDevice::requestCounts() const {
  std::lock_guard lock(m_mutex);
  return m_requestCounts;
}

void SimulatedDevice::addFault(Fault fault) {
  std::lock_guard lock(m_mutex);
  m_faults.push_back(std::move(fault));
}

void SimulatedDevice::clearFaults() {
  std::lock_guard lock(m_mutex);
  m_faults.clear();
}

std::uint16_t SimulatedDevice::openService(std::string name, bool ssl) {
  std::lock_guard lock(m_mutex);
  // Ports are handed out round the dynamic range, skipping any still waiting for a tunnel.
  std::uint16_t port = m_nextPort;
  while (m_services.contains(port)) {
    port = port == 65535 ? 49152 : static_cast<std::uint16_t>(port + 1);
  }
  // Moving on past the port just given delays its reuse. After 65535 the next one tried is 49152.
  m_nextPort = port == 65535 ? 49152 : static_cast<std::uint16_t>(port + 1);
  m_services[port] = OpenedService{std::move(name), ssl};
  return port;
}

// A port works once: the entry is removed as it is handed over, so a second tunnel to the same
// port finds nothing.
std::optional<OpenedService> SimulatedDevice::takeService(std::uint16_t port) {
  std::lock_guard lock(m_mutex);
  const auto found = m_services.find(port);
  if (found == m_services.end()) {
    return std::nullopt;
  }
  OpenedService service = std::move(found->second);
  m_services.erase(found);
  return service;
}

std::optional<std::string> SimulatedDevice::iconPng(std::string_view identifier) {
  std::lock_guard lock(m_mutex);
  if (m_config.withoutIcon.contains(std::string(identifier)) ||
      !m_rules.knownEntries.contains(identifier)) {
    return std::nullopt;
  }
  if (const auto cached = m_icons.find(identifier); cached != m_icons.end()) {
    return cached->second;
  }
  const auto colour = m_config.iconColours.find(std::string(identifier));
  // The namespace is needed because inside the class the plain name means this method, which hides
  // the free function.
  std::string png = devicesim::iconPng(
      colour != m_config.iconColours.end() ? colour->second : colourFor(identifier),
      m_config.iconSize);
  m_icons.emplace(std::string(identifier), png);
  return png;
}

std::string SimulatedDevice::saveError() const {
  std::lock_guard lock(m_mutex);
  return m_saveError;
}

void SimulatedDevice::saveLocked() {
  if (!m_stateFile) {
    return;
  }
  // The constructor looks for the layout under this same key, so the two must change together.
  const auto bytes =
      PlistValue::dictionary({{"iconState", m_iconState}}).serialized(core::PlistFormat::xml);
  if (!bytes) {
    m_saveError = bytes.error().description();
    return;
  }
  const auto written = core::writeFileAtomically(*m_stateFile, *bytes);
  // A successful save clears the error left by an earlier one.
  m_saveError = written ? std::string() : written.error().description();
}

}  // namespace velloray::devicesim
