#include "VellorayCore/AgentTools.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <limits>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "VellorayCore/FolderName.h"

namespace velloray::core {
namespace {

using nlohmann::json;

// Products of reported figures saturate instead of overflowing: the device's numbers are not
// range-checked.
std::int64_t product(std::int64_t a, std::int64_t b) {
  std::int64_t result = 0;
  if (__builtin_mul_overflow(a, b, &result)) {
    return (a < 0) == (b < 0) ? std::numeric_limits<std::int64_t>::max()
                              : std::numeric_limits<std::int64_t>::min();
  }
  return result;
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

const std::string* textUnder(const PlistValue::Dictionary& raw, std::string_view key) {
  const auto found = raw.find(key);
  return found != raw.end() ? found->second.asString() : nullptr;
}

// The handle of an app or a web clip, as a view of the text the item holds (no copy); nothing for
// other kinds. The same rules as AppIcon::bundleID and WebClip::identifier.
std::optional<std::string_view> heldHandle(const Item& item) {
  static const std::string kEmpty;
  if (const AppIcon* app = item.app()) {
    if (const std::string* text = app->raw.asString()) {
      return *text;
    }
    if (const PlistValue::Dictionary* raw = app->raw.asDictionary()) {
      for (const char* key : {"bundleIdentifier", "displayIdentifier"}) {
        if (const std::string* text = textUnder(*raw, key)) {
          return *text;
        }
      }
    }
    return kEmpty;
  }
  if (const WebClip* webClip = item.webClip()) {
    for (const char* key : {"displayIdentifier", "webClipIdentifier"}) {
      if (const std::string* text = textUnder(webClip->raw, key)) {
        return *text;
      }
    }
    return kEmpty;
  }
  return std::nullopt;
}

// Gives each item of a draft its unique handle, the items offered in the order proposals collect
// them (the Dock, the pages, the Shelf, each folder's contents where the folder stands). Widgets
// of one kind share a handle, so a later widget whose handle is already given gets "#2", "#3", …
// (the first number not given); apps and web clips keep theirs. Handles are views of the draft's
// own text wherever it holds them, or of text kept here.
class Handles {
 public:
  std::optional<std::string_view> next(const Item& item) {
    std::optional<std::string_view> handle = heldHandle(item);
    if (!handle) {
      if (item.widget() == nullptr) {
        return std::nullopt;
      }
      std::string made = *AgentTools::handle(item);
      if (m_given.contains(made)) {
        int& number = m_numbers.try_emplace(made, 1).first->second;
        std::string numbered;
        do {
          numbered = made + "#" + std::to_string(++number);
        } while (m_given.contains(numbered));
        made = std::move(numbered);
      }
      handle = m_made.emplace_back(std::move(made));
    }
    m_given.insert(*handle);
    return handle;
  }

 private:
  std::deque<std::string> m_made;  // stable addresses for the views
  std::unordered_set<std::string_view> m_given;
  std::unordered_map<std::string, int> m_numbers;  // the last number given to a handle
};

// The state of one check. Every lookup by handle, folder name or bundle identifier goes through
// a hash index, so that the check stays linear in the size of the draft; handles are views of the
// draft's own text wherever it holds them, because copying every handle of a large draft costs
// more than the rest of the check. Only the first item of a handle (or the first library record
// of a bundle identifier) can ever be taken, so that one being taken is what marks the handle as
// used.
class Proposer {
 public:
  using Error = AgentTools::ProposalError;

  Proposer(const Draft& draft, const GridMetrics& grid) : m_draft(draft), m_grid(grid) {
    const std::int64_t size = product(grid.folderColumns(), grid.folderRows());
    m_folderPageSize = static_cast<std::size_t>(std::max<std::int64_t>(size, 1));

    const std::size_t items = draft.layout.allItems().size() + draft.shelf.size();
    m_pool.reserve(items);
    m_poolIndex.reserve(items);
    collect(draft.layout.dock);
    for (const Page& page : draft.layout.pages) {
      collect(page);
    }
    collect(draft.shelf);
    m_libraryIndex.reserve(draft.library.size());
    for (std::size_t i = 0; i < draft.library.size(); ++i) {
      m_libraryIndex.try_emplace(draft.library[i].bundleID, i);
    }
    m_libraryTaken.assign(draft.library.size(), false);
  }

  Result<AgentTools::Proposal, AgentTools::ProposalError> run(const json& layout) {
    const auto dockEntry = layout.find("dock");
    if (!layout.is_object() || dockEntry == layout.end() || !dockEntry->is_array()) {
      return fail(Error::dockNotAList());
    }
    const auto pagesEntry = layout.find("pages");
    if (pagesEntry == layout.end() || !pagesEntry->is_array() ||
        !std::all_of(pagesEntry->begin(), pagesEntry->end(),
                     [](const json& page) { return page.is_array(); })) {
      return fail(Error::pagesNotAList());
    }
    // Empty pages are never written to a device, so a proposal does not keep them; the pages
    // that hold something must fit the device.
    const auto filledPages = static_cast<std::int64_t>(std::count_if(
        pagesEntry->begin(), pagesEntry->end(), [](const json& page) { return !page.empty(); }));
    const std::int64_t maxPages = std::max<std::int64_t>(m_grid.maxPages(), 1);
    if (filledPages > maxPages) {
      return fail(Error::tooManyPages(filledPages, maxPages));
    }
    std::vector<const std::string*> libraryIDs;
    const auto libraryEntry = layout.find("library");
    if (libraryEntry != layout.end() && libraryEntry->is_array() &&
        std::all_of(libraryEntry->begin(), libraryEntry->end(),
                    [](const json& id) { return id.is_string(); })) {
      for (const json& id : *libraryEntry) {
        libraryIDs.push_back(id.get_ptr<const std::string*>());
      }
    }

    AgentTools::Proposal proposal;
    HomeLayout& result = proposal.draft.layout;
    for (const json& entry : *dockEntry) {
      Result<Item, Error> item = resolve(entry, "Dock", false);
      if (!item) {
        return fail(std::move(item).error());
      }
      result.dock.push_back(std::move(*item));
    }
    std::size_t pageNumber = 0;
    for (const json& entries : *pagesEntry) {
      ++pageNumber;
      if (entries.empty()) {
        ++proposal.droppedEmptyPages;
        continue;
      }
      const std::string place = "page " + std::to_string(pageNumber);
      Page page;
      for (const json& entry : entries) {
        Result<Item, Error> item = resolve(entry, place, true);
        if (!item) {
          return fail(std::move(item).error());
        }
        page.push_back(std::move(*item));
      }
      result.pages.push_back(std::move(page));
    }

    std::vector<InstalledApp> added;
    for (const std::string* id : libraryIDs) {
      Result<Item, Error> item = take(*id, "library");
      if (!item) {
        return fail(std::move(item).error());
      }
      const AppIcon* app = std::as_const(*item).app();
      if (app == nullptr) {
        return fail(Error::onlyAppsInLibrary(*id));
      }
      added.push_back(InstalledApp{app->bundleID(), app->displayName(), "User", {}, false, false});
    }

    for (std::size_t i = 0; i < m_pool.size(); ++i) {
      if (m_pool[i].taken) {
        continue;
      }
      const Item& item = *m_pool[i].item;
      const std::string name = item.displayName();
      proposal.movedToShelf.push_back(name.empty() ? std::string(m_pool[i].handle) : name);
      proposal.draft.shelf.push_back(item);
    }
    // A proposal that leaves the App Library alone shares its list with the draft.
    if (added.empty() && std::none_of(m_libraryTaken.begin(), m_libraryTaken.end(),
                                      [](bool taken) { return taken; })) {
      proposal.draft.library = m_draft.library;
    } else {
      for (std::size_t i = 0; i < m_draft.library.size(); ++i) {
        if (!m_libraryTaken[i]) {
          proposal.draft.library.push_back(m_draft.library[i]);
        }
      }
    }
    if (!added.empty()) {
      proposal.draft.library.insert(proposal.draft.library.end(),
                                    std::make_move_iterator(added.begin()),
                                    std::make_move_iterator(added.end()));
    }
    proposal.issues = proposal.draft.issues(m_grid);
    proposal.renamedFolders = std::move(m_renamed);
    return proposal;
  }

 private:
  struct Free {
    std::string_view handle;
    const Item* item;
    bool taken = false;
  };

  // The draft's items in the order they are offered: the Dock, the pages, the Shelf, each
  // folder's contents where the folder stands. Unknown entries are not carried over.
  void collect(const Page& items) {
    for (const Item& item : items) {
      collectOne(item);
    }
  }

  void collectOne(const Item& item) {
    if (const Folder* folder = item.folder()) {
      // A folder inside a folder can come from the device; it is taken apart like any other.
      m_folderIndex[folder->name()].push_back(&item);
      for (const Item* inside : folder->items()) {
        collectOne(*inside);
      }
      return;
    }
    const std::optional<std::string_view> handle = m_handles.next(item);
    if (!handle) {
      return;
    }
    m_poolIndex.try_emplace(*handle, m_pool.size());
    m_pool.push_back(Free{*handle, &item});
  }

  Result<Item, Error> take(const std::string& id, const std::string& place) {
    if (const auto found = m_poolIndex.find(id); found != m_poolIndex.end()) {
      Free& free = m_pool[found->second];
      if (free.taken) {
        return fail(Error::appearsTwice(id, place));
      }
      free.taken = true;
      return Item(*free.item);
    }
    if (const auto found = m_libraryIndex.find(id); found != m_libraryIndex.end()) {
      if (m_libraryTaken[found->second]) {
        return fail(Error::appearsTwice(id, place));
      }
      m_libraryTaken[found->second] = true;
      const InstalledApp& record = m_draft.library[found->second];
      return Item(AppIcon(Uuid::random(), record.bundleID, record.name));
    }
    return fail(Error::notOnDevice(id, place));
  }

  Result<Item, Error> resolve(const json& entry, const std::string& place, bool widgetsAllowed) {
    if (entry.is_string()) {
      Result<Item, Error> item = take(entry.get_ref<const std::string&>(), place);
      if (item && !widgetsAllowed && std::as_const(*item).widget() != nullptr) {
        return fail(Error::widgetOffPage(place));
      }
      return item;
    }
    const auto nameEntry = entry.is_object() ? entry.find("folder") : entry.end();
    if (!entry.is_object() || nameEntry == entry.end() || !nameEntry->is_string()) {
      return fail(Error::badEntry(place));
    }
    const std::string& name = nameEntry->get_ref<const std::string&>();
    const auto itemsEntry = entry.find("items");
    if (itemsEntry == entry.end() || !itemsEntry->is_array() || itemsEntry->empty() ||
        !std::all_of(itemsEntry->begin(), itemsEntry->end(),
                     [](const json& id) { return id.is_string(); })) {
      return fail(Error::folderNeedsItems(name));
    }

    Page members;
    const std::string inside = "folder " + name;
    for (const json& idEntry : *itemsEntry) {
      const std::string& id = idEntry.get_ref<const std::string&>();
      Result<Item, Error> item = take(id, inside);
      if (!item) {
        return item;
      }
      // Read through const, so that the item stays shared with the draft it came from.
      const Item& taken = *item;
      if (taken.app() == nullptr && taken.webClip() == nullptr) {
        return fail(Error::onlyAppsInFolder(id, name));
      }
      members.push_back(std::move(*item));
    }

    std::vector<Page> pages;
    for (std::size_t start = 0; start < members.size(); start += m_folderPageSize) {
      const std::size_t end = start + std::min(m_folderPageSize, members.size() - start);
      pages.emplace_back(std::make_move_iterator(members.begin() + start),
                         std::make_move_iterator(members.begin() + end));
    }
    // The first existing folder of this name not yet reused keeps its id and raw keys, and one
    // that comes back exactly as it was stays shared with the draft: a history of proposals
    // then keeps one copy of every folder they left alone.
    // A name read from the device comes back as it was; only a name the agent made up is
    // cleaned, and then may still find the folder it means.
    const Item* existing = reuseFolder(name);
    std::string shown = name;
    if (existing == nullptr) {
      shown = cleanFolderName(name);
      if (shown.empty()) {
        shown = kDefaultFolderName;
      }
      if (shown != name) {
        m_renamed.push_back({name, shown});
        existing = reuseFolder(shown);
      }
    }
    if (existing == nullptr) {
      Folder folder(Uuid::random(), shown, {});
      folder.pages = std::move(pages);
      return Item(std::move(folder));
    }
    const Folder& before = *existing->folder();
    if (samePages(before.pages, pages)) {
      return Item(*existing);
    }
    return Item(Folder(before.id, before.raw, std::move(pages)));
  }

  const Item* reuseFolder(const std::string& name) {
    const auto found = m_folderIndex.find(name);
    if (found == m_folderIndex.end() || found->second.empty()) {
      return nullptr;
    }
    const Item* existing = found->second.front();
    found->second.pop_front();
    return existing;
  }

  static bool samePages(const std::vector<Page>& a, const std::vector<Page>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const Page& x, const Page& y) {
      return std::equal(x.begin(), x.end(), y.begin(), y.end(),
                        [](const Item& p, const Item& q) { return p.sharesRecordWith(q); });
    });
  }

  const Draft& m_draft;
  const GridMetrics& m_grid;
  std::size_t m_folderPageSize = 1;
  Handles m_handles;
  std::vector<Free> m_pool;                                       // in the order offered
  std::unordered_map<std::string_view, std::size_t> m_poolIndex;  // handle → its first item
  std::unordered_map<std::string, std::deque<const Item*>> m_folderIndex;  // by name, in order
  std::unordered_map<std::string_view, std::size_t> m_libraryIndex;  // bundle id → first record
  std::vector<bool> m_libraryTaken;
  std::vector<AgentTools::RenamedFolder> m_renamed;
};

}  // namespace

AgentTools::ProposalError AgentTools::ProposalError::dockNotAList() {
  return ProposalError("\"dock\" must be a list (use [] for an empty Dock).");
}

AgentTools::ProposalError AgentTools::ProposalError::pagesNotAList() {
  return ProposalError("\"pages\" must be a list of pages, each page a list of entries.");
}

AgentTools::ProposalError AgentTools::ProposalError::tooManyPages(std::int64_t filled,
                                                                  std::int64_t max) {
  return ProposalError("The device allows at most " + std::to_string(max) +
                       " pages; this layout has " + std::to_string(filled) +
                       " (empty pages don't count).");
}

AgentTools::ProposalError AgentTools::ProposalError::onlyAppsInLibrary(const std::string& id) {
  return ProposalError("Only apps can go to the App Library (" + quoted(id) + ").");
}

AgentTools::ProposalError AgentTools::ProposalError::appearsTwice(const std::string& id,
                                                                  const std::string& place) {
  return ProposalError(quoted(id) + " appears more than once (" + place + ").");
}

AgentTools::ProposalError AgentTools::ProposalError::notOnDevice(const std::string& id,
                                                                 const std::string& place) {
  return ProposalError(quoted(id) + " is not on this device (" + place +
                       "). Use ids from get_layout.");
}

AgentTools::ProposalError AgentTools::ProposalError::widgetOffPage(const std::string& place) {
  return ProposalError("Widgets can only sit on a page (" + place + ").");
}

AgentTools::ProposalError AgentTools::ProposalError::folderNeedsItems(const std::string& name) {
  return ProposalError("Folder " + quoted(name) + " needs a non-empty \"items\" list of ids.");
}

AgentTools::ProposalError AgentTools::ProposalError::onlyAppsInFolder(const std::string& id,
                                                                      const std::string& name) {
  return ProposalError("Only apps can go in a folder (" + quoted(id) + " in " + name + ").");
}

AgentTools::ProposalError AgentTools::ProposalError::badEntry(const std::string& place) {
  return ProposalError("An entry must be an id string or {\"folder\": name, \"items\": [ids]} (" +
                       place + ").");
}

std::optional<std::string> AgentTools::handle(const Item& item) {
  if (const std::optional<std::string_view> held = heldHandle(item)) {
    return std::string(*held);
  }
  if (const WidgetItem* widget = item.widget()) {
    for (const char* key : {"displayIdentifier", "widgetIdentifier"}) {
      if (const std::string* text = textUnder(widget->raw, key)) {
        return "widget:" + *text;
      }
    }
    return "widget:" + widget->id.string();
  }
  return std::nullopt;
}

namespace {

json describeItem(const Item& item, const AgentTools::Names& names, Handles& handles) {
  json entry = json::object();
  entry["type"] = std::string(Item::kindName(item.kind()));
  if (const Folder* folder = item.folder()) {
    entry["name"] = folder->name();
    json contents = json::array();
    for (const Item* inside : folder->items()) {
      contents.push_back(describeItem(*inside, names, handles));
    }
    entry["items"] = std::move(contents);
    return entry;
  }
  const std::optional<std::string_view> handle = handles.next(item);
  if (const AppIcon* app = item.app()) {
    entry["id"] = std::string(*handle);
    entry["name"] = app->displayName();
  } else if (const WidgetItem* widget = item.widget()) {
    entry["id"] = std::string(*handle);
    const std::optional<std::string> sizeName = widget->gridSizeName();
    const std::optional<WidgetItem::Size> size =
        sizeName ? WidgetItem::sizeFromRawValue(*sizeName) : std::nullopt;
    entry["size"] = std::string(WidgetItem::rawValue(size.value_or(WidgetItem::Size::small)));
    entry["stack"] = widget->isStack();
    if (const std::optional<std::string> owner = widget->ownerBundleID()) {
      const auto named = names.find(*owner);
      entry["app"] = named != names.end() ? named->second : *owner;
    }
  } else if (const WebClip* webClip = item.webClip()) {
    entry["id"] = std::string(*handle);
    entry["name"] = webClip->displayName();
  }
  return entry;
}

json entries(const Page& items, const AgentTools::Names& names, Handles& handles) {
  json list = json::array();
  for (const Item& item : items) {
    list.push_back(describeItem(item, names, handles));
  }
  return list;
}

}  // namespace

nlohmann::json AgentTools::describe(const Item& item, const Names& names) {
  Handles handles;
  return describeItem(item, names, handles);
}

nlohmann::json AgentTools::describe(const Draft& draft, const GridMetrics& grid,
                                    const Names& names) {
  json view = json::object();
  view["grid"] = json{{"columns", grid.columns()},
                      {"rows", grid.rows()},
                      {"spots_per_page", grid.iconsPerPage()},
                      {"dock_max", grid.dockMaxCount()},
                      {"folder_page_size", product(grid.folderColumns(), grid.folderRows())},
                      {"max_pages", grid.maxPages()}};
  Handles handles;
  view["dock"] = entries(draft.layout.dock, names, handles);
  json pages = json::array();
  for (const Page& page : draft.layout.pages) {
    pages.push_back(entries(page, names, handles));
  }
  view["pages"] = std::move(pages);
  view["shelf"] = entries(draft.shelf, names, handles);

  std::vector<const InstalledApp*> library;
  library.reserve(draft.library.size());
  for (const InstalledApp& app : draft.library) {
    library.push_back(&app);
  }
  // std::string compares bytes as unsigned, which for UTF-8 is code-point order.
  std::stable_sort(library.begin(), library.end(),
                   [](const InstalledApp* a, const InstalledApp* b) { return a->name < b->name; });
  json apps = json::array();
  for (const InstalledApp* app : library) {
    apps.push_back(json{{"id", app->bundleID}, {"name", app->name}});
  }
  view["app_library"] = std::move(apps);

  json issues = json::array();
  for (const DraftIssue& issue : draft.issues(grid)) {
    issues.push_back(issue.description());
  }
  view["issues"] = std::move(issues);
  return view;
}

std::string AgentTools::colorName(const ColorKey& key) {
  const double h = key.hue;
  const double s = key.saturation;
  const double b = key.brightness;
  if (b < 0.14) {
    return "black";
  }
  if (s < 0.18 && b > 0.85) {
    return "white";
  }
  if (s < 0.18) {
    return "gray";
  }
  if (h < 0.04 || h >= 0.96) {
    return "red";
  }
  if (h < 0.11) {
    return "orange";
  }
  if (h < 0.19) {
    return "yellow";
  }
  if (h < 0.45) {
    return "green";
  }
  if (h < 0.53) {
    return "teal";
  }
  if (h < 0.72) {
    return "blue";
  }
  if (h < 0.82) {
    return "purple";
  }
  return "pink";
}

Result<AgentTools::Proposal, AgentTools::ProposalError> AgentTools::propose(
    const nlohmann::json& layout, const Draft& draft, const GridMetrics& grid) {
  Proposer proposer(draft, grid);
  return proposer.run(layout);
}

}  // namespace velloray::core
