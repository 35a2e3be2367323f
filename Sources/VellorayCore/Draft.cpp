/*
 * Answers questions about a draft and carries out its edits over one walking order: the Dock, the
 * pages, then the Shelf. An edit that can refuse first gathers the chosen items as copies and runs
 * its checks, and only then changes the layout. The changing steps follow a fixed pattern: remove
 * takes the originals out by id, and insert puts the copies in at the destination. That order
 * matters because both work by id, so removing after inserting would strip the new copies too.
 * Folders are looked up among top-level items, while searches for items and removals reach any
 * depth.
 */
#include "VellorayCore/Draft.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <utility>

#include "VellorayCore/FolderName.h"

namespace velloray::core {
namespace {

// Folder contents are searched to any depth: a layout read from a device may nest folders,
// and no item in it may be lost or left behind by an edit.
const Item* findIn(const Page& items, const Uuid& id) {
  // Depth first, with a folder tested before its contents. The result points into the list itself,
  // so it is valid only until that list changes.
  for (const Item& item : items) {
    if (item.id() == id) {
      return &item;
    }
    if (const Folder* folder = item.folder()) {
      for (const Page& page : folder->pages) {
        if (const Item* found = findIn(page, id)) {
          return found;
        }
      }
    }
  }
  return nullptr;
}

// Looks at the folder's own pages only. Unlike findIn it does not descend, so an item in a nested
// folder does not count as held by the outer one.
bool directlyHolds(const Folder& folder, const Uuid& id) {
  for (const Page& page : folder.pages) {
    for (const Item& item : page) {
      if (item.id() == id) {
        return true;
      }
    }
  }
  return false;
}

// Sets the order that orderedItems and every "first match" lookup rely on. The visitor cannot stop
// the walk, so one that wants a single match must remember it has found it. It must not add or
// remove pages, because the loop is iterating over them.
template <class Visit>
void forEachTopLevelList(HomeLayout& layout, Page& shelf, Visit visit) {
  visit(layout.dock);
  for (Page& page : layout.pages) {
    visit(page);
  }
  visit(shelf);
}

template <class Visit>
void forEachTopLevelList(const HomeLayout& layout, const Page& shelf, Visit visit) {
  visit(layout.dock);
  for (const Page& page : layout.pages) {
    visit(page);
  }
  visit(shelf);
}

// Appends copies and leaves the source untouched. A folder that is itself selected is copied whole
// and not walked into, so selecting both a folder and an app inside it yields the folder once and
// no separate app.
void collect(const Page& items, const std::unordered_set<Uuid>& ids, Page& out) {
  for (const Item& item : items) {
    if (ids.contains(item.id())) {
      out.push_back(item);
    } else if (const Folder* folder = item.folder()) {
      for (const Page& page : folder->pages) {
        collect(page, ids, out);
      }
    }
  }
}

// A read-only test at any depth, which lets clean decide whether a folder needs changing before it
// asks for write access to it.
bool holdsAny(const Folder& folder, const std::unordered_set<Uuid>& ids) {
  for (const Page& page : folder.pages) {
    for (const Item& item : page) {
      if (ids.contains(item.id())) {
        return true;
      }
      if (const Folder* inner = item.folder(); inner != nullptr && holdsAny(*inner, ids)) {
        return true;
      }
    }
  }
  return false;
}

// Drops the items with these ids from a list, to any depth. A folder that loses items loses its
// emptied pages too, and disappears when nothing is left in it, unless it is the folder to keep
// (which stays with no pages). A folder that loses nothing stays exactly as it was, empty pages
// included. Returns whether anything was dropped.
bool clean(Page& items, const std::unordered_set<Uuid>& ids, const std::optional<Uuid>& keep) {
  bool droppedAny = false;
  // Items are compacted in place: everything before kept is final, and a dropped item is passed
  // over without advancing kept. An id in ids is dropped even when it equals keep, since keep only
  // spares a folder that became empty.
  auto kept = items.begin();
  for (auto it = items.begin(); it != items.end(); ++it) {
    if (ids.contains(it->id())) {
      droppedAny = true;
      continue;
    }
    // Only a folder that holds a dropped item is changed, so that every other folder stays
    // shared with the drafts it was copied from.
    if (const Folder* held = std::as_const(*it).folder(); held != nullptr && holdsAny(*held, ids)) {
      Folder* folder = it->folder();
      bool folderLost = false;
      for (Page& page : folder->pages) {
        // The call to clean stands first so that || cannot skip it. With the operands swapped,
        // pages after the first loss would keep their selected items.
        folderLost = clean(page, ids, keep) || folderLost;
      }
      if (folderLost) {
        droppedAny = true;
        // Pages that were already empty go as well, once the folder has lost something. Pages [A,
        // B] and [C] without C become [A, B]; without all three no page is left, and the folder
        // itself is dropped unless it is keep.
        std::erase_if(folder->pages, [](const Page& page) { return page.empty(); });
        if (folder->pages.empty() && folder->id != keep) {
          continue;
        }
      }
    }
    // Until something is dropped, kept and it are the same position, and an item must not be moved
    // onto itself.
    if (kept != it) {
      *kept = std::move(*it);
    }
    ++kept;
  }
  items.erase(kept, items.end());
  return droppedAny;
}

// A before that is not in the list makes find_if return the end, so the items are appended just as
// they are when before is absent. The inserted items keep their own order.
void put(Page& list, Page items, const std::optional<Uuid>& before) {
  auto position = list.end();
  if (before) {
    position = std::find_if(list.begin(), list.end(),
                            [&](const Item& item) { return item.id() == *before; });
  }
  list.insert(position, std::make_move_iterator(items.begin()),
              std::make_move_iterator(items.end()));
}

// Reported folder columns times rows (each 3 when not reported), at least 1. The figures are
// not range-checked, so the product saturates instead of overflowing.
std::size_t folderCapacity(const GridMetrics& grid) {
  std::int64_t capacity = 0;
  // 3 by 3 gives 9 and 0 by 3 is raised to 1. On overflow the signs tell which way the product
  // ran: equal signs mean too large, so the maximum is used, and different signs mean far below
  // zero, so 1 is used.
  if (__builtin_mul_overflow(grid.folderColumns(), grid.folderRows(), &capacity)) {
    const bool sameSign = (grid.folderColumns() < 0) == (grid.folderRows() < 0);
    capacity = sameSign ? std::numeric_limits<std::int64_t>::max() : 1;
  }
  return static_cast<std::size_t>(std::max<std::int64_t>(capacity, 1));
}

// Needs a capacity of at least 1, which folderCapacity ensures, or the loop would never advance.
// Twenty items at capacity 9 give pages of 9, 9 and 2; no items give no pages.
std::vector<Page> pagesOf(Page items, std::size_t capacity) {
  std::vector<Page> pages;
  for (std::size_t start = 0; start < items.size(); start += capacity) {
    // Taking the minimum with what remains keeps end inside the list, even when capacity is the
    // saturated maximum.
    const std::size_t end = start + std::min(capacity, items.size() - start);
    pages.emplace_back(std::make_move_iterator(items.begin() + static_cast<std::ptrdiff_t>(start)),
                       std::make_move_iterator(items.begin() + static_cast<std::ptrdiff_t>(end)));
  }
  return pages;
}

// Moves the items out and leaves the old pages holding moved-from items, so the caller must assign
// new pages afterwards, as insert does.
Page concatenated(std::vector<Page>& pages) {
  Page all;
  for (Page& page : pages) {
    all.insert(all.end(), std::make_move_iterator(page.begin()),
               std::make_move_iterator(page.end()));
  }
  return all;
}

}  // namespace

std::string EditError::description() const {
  switch (m_kind) {
    case Kind::widgetsStayOnPages:
      return "Widgets can only sit on a page.";
    case Kind::noFoldersInFolders:
      return "A folder can't go inside another folder.";
    case Kind::onlyAppsInLibrary:
      return "Only apps can be sent to the App Library.";
    case Kind::notFound:
      return "That item is no longer there.";
  }
  // Only a value outside the named kinds gets here.
  return "That item is no longer there.";
}

// --- Queries

std::vector<const Item*> Draft::items(const Container& container) const {
  std::vector<const Item*> result;
  const auto addAll = [&](const Page& list) {
    result.reserve(list.size());
    for (const Item& item : list) {
      result.push_back(&item);
    }
  };
  switch (container.kind()) {
    case Container::Kind::page:
      // The sign is tested before the cast, because a negative index would turn into a huge
      // unsigned one.
      if (container.pageIndex() >= 0 &&
          static_cast<std::size_t>(container.pageIndex()) < layout.pages.size()) {
        addAll(layout.pages[static_cast<std::size_t>(container.pageIndex())]);
      }
      break;
    case Container::Kind::folder:
      if (const Folder* found = folder(container.folderID())) {
        result = found->items();
      }
      break;
    case Container::Kind::dock:
      addAll(layout.dock);
      break;
    case Container::Kind::shelf:
      addAll(shelf);
      break;
  }
  return result;
}

const Folder* Draft::folder(const Uuid& id) const {
  const Folder* found = nullptr;
  forEachTopLevelList(layout, shelf, [&](const Page& list) {
    for (const Item& item : list) {
      // Checking found first keeps the earliest match, since the walk goes on through the
      // remaining lists. A matching item that is not a folder leaves found null, and the search
      // continues.
      if (found == nullptr && item.id() == id) {
        found = item.folder();
        if (found != nullptr) {
          return;
        }
      }
    }
  });
  return found;
}

const Item* Draft::item(const Uuid& id) const {
  if (const Item* found = findIn(layout.dock, id)) {
    return found;
  }
  for (const Page& page : layout.pages) {
    if (const Item* found = findIn(page, id)) {
      return found;
    }
  }
  return findIn(shelf, id);
}

// Top-level places are tried before folder contents. Folders are searched one level deep, so an
// item in a nested folder yields nothing here although item() finds it.
std::optional<Container> Draft::container(const Uuid& id) const {
  const auto holds = [&](const Page& list) {
    return std::any_of(list.begin(), list.end(), [&](const Item& item) { return item.id() == id; });
  };
  if (holds(layout.dock)) {
    return Container::dock();
  }
  for (std::size_t j = 0; j < layout.pages.size(); ++j) {
    if (holds(layout.pages[j])) {
      return Container::page(static_cast<int>(j));
    }
  }
  if (holds(shelf)) {
    return Container::shelf();
  }
  std::optional<Container> inFolder;
  forEachTopLevelList(layout, shelf, [&](const Page& list) {
    for (const Item& item : list) {
      const Folder* candidate = item.folder();
      if (!inFolder && candidate != nullptr && directlyHolds(*candidate, id)) {
        inFolder = Container::folder(candidate->id);
      }
    }
  });
  return inFolder;
}

// --- Building blocks

Page Draft::orderedItems(const IdSet& ids) const {
  // The order of ids has no influence on the result, and ids that match nothing are ignored. An
  // empty result is how move and sendToLibrary recognise that nothing is left to act on.
  Page result;
  forEachTopLevelList(layout, shelf, [&](const Page& list) { collect(list, ids, result); });
  return result;
}

// Only the container's kind is read, so a folder that does not exist yet can be checked with any
// id. Pages and the Shelf take every kind of item.
Result<void, EditError> Draft::checkCanEnter(const Page& items, const Container& container) {
  const Container::Kind kind = container.kind();
  for (const Item& item : items) {
    if (item.kind() == Item::Kind::folder && kind == Container::Kind::folder) {
      return fail(EditError::noFoldersInFolders());
    }
    if (item.kind() == Item::Kind::widget &&
        (kind == Container::Kind::dock || kind == Container::Kind::folder)) {
      return fail(EditError::widgetsStayOnPages());
    }
  }
  return {};
}

bool Draft::isReachable(const Container& container) const {
  switch (container.kind()) {
    case Container::Kind::page:
      // An index past the last page is accepted because insert creates the pages up to it.
      return container.pageIndex() >= 0;
    case Container::Kind::folder:
      return folder(container.folderID()) != nullptr;
    case Container::Kind::dock:
    case Container::Kind::shelf:
      return true;
  }
  return false;
}

void Draft::remove(const IdSet& ids, const std::optional<Uuid>& keepingFolder) {
  if (ids.empty()) {
    return;
  }
  // Pages themselves stay, even when they become empty.
  forEachTopLevelList(layout, shelf, [&](Page& list) { clean(list, ids, keepingFolder); });
}

void Draft::insert(Page items, const Destination& destination, const GridMetrics& grid) {
  const Container& container = destination.container;
  switch (container.kind()) {
    case Container::Kind::dock:
      put(layout.dock, std::move(items), destination.before);
      return;
    case Container::Kind::shelf:
      put(shelf, std::move(items), destination.before);
      return;
    case Container::Kind::page: {
      const auto index = static_cast<std::size_t>(std::max(container.pageIndex(), 0));
      // With 3 pages and index 5 the list grows to 6, leaving pages 3 and 4 empty in front of the
      // new one.
      if (index >= layout.pages.size()) {
        layout.pages.resize(index + 1);
      }
      put(layout.pages[index], std::move(items), destination.before);
      return;
    }
    case Container::Kind::folder: {
      const std::size_t capacity = folderCapacity(grid);
      // Without a matching folder this stays empty and the items are discarded, so callers must
      // make sure the folder exists first.
      std::vector<Folder*> targets;
      forEachTopLevelList(layout, shelf, [&](Page& list) {
        for (Item& item : list) {
          if (item.id() == container.folderID() && item.folder() != nullptr) {
            targets.push_back(item.folder());
          }
        }
      });
      for (std::size_t i = 0; i < targets.size(); ++i) {
        Folder& target = *targets[i];
        // Joining the pages lets before be found on any of them and lets the insertion push later
        // items onward. At capacity 9, pages of 9 and 2 plus one new item become 9 and 3; earlier
        // page breaks are not kept.
        Page all = concatenated(target.pages);
        // Every target but the last receives a copy, and the last takes the items themselves.
        put(all, i + 1 == targets.size() ? std::move(items) : items, destination.before);
        target.pages = pagesOf(std::move(all), capacity);
      }
      return;
    }
  }
}

// Does nothing when no top-level item has this id. The done flag also protects replacement, which
// is empty of its value after the first move.
void Draft::replace(const Uuid& id, Item replacement) {
  bool done = false;
  forEachTopLevelList(layout, shelf, [&](Page& list) {
    for (Item& item : list) {
      if (!done && item.id() == id) {
        item = std::move(replacement);
        done = true;
        return;
      }
    }
  });
}

void Draft::mutateFolder(const Uuid& id, const std::function<void(Folder&)>& change) {
  forEachTopLevelList(layout, shelf, [&](Page& list) {
    for (Item& item : list) {
      if (item.id() == id) {
        if (Folder* found = item.folder()) {
          change(*found);
        }
      }
    }
  });
}

// --- Edits

Result<void, EditError> Draft::move(const std::vector<Uuid>& ids, const Destination& destination,
                                    const GridMetrics& grid) {
  const IdSet selected(ids.begin(), ids.end());
  Page moving = orderedItems(selected);
  if (moving.empty()) {
    return fail(EditError::notFound());
  }
  const Container& target = destination.container;
  // All refusals come before remove, the first step that changes the draft.
  if (auto allowed = checkCanEnter(moving, target); !allowed) {
    return allowed;
  }
  if (target.kind() == Container::Kind::folder && selected.contains(target.folderID())) {
    return fail(EditError::noFoldersInFolders());
  }
  // Removing first and then finding no folder to insert into would lose the items.
  if (!isReachable(target)) {
    return fail(EditError::notFound());
  }

  Destination adjusted = destination;
  // An anchor that is itself being moved is gone by the time insert looks for it, so the next
  // unselected item takes its place. In A B C D, moving B and C in front of B anchors on D and
  // gives A B C D again. When nothing unselected follows, the items go to the end.
  if (destination.before && selected.contains(*destination.before)) {
    adjusted.before.reset();
    bool following = false;
    for (const Item* item : items(target)) {
      if (following && !selected.contains(item->id())) {
        adjusted.before = item->id();
        break;
      }
      following = following || item->id() == *destination.before;
    }
  }

  // Reordering all items of a folder within it empties that folder for a moment; it must survive
  // until insert refills it.
  std::optional<Uuid> keep;
  if (target.kind() == Container::Kind::folder) {
    keep = target.folderID();
  }
  // Pages are never removed here, so the destination's page index still means the same page when
  // insert runs.
  remove(selected, keep);
  insert(std::move(moving), adjusted, grid);
  return {};
}

Result<Uuid, EditError> Draft::makeFolder(const std::string& name, const std::vector<Uuid>& ids,
                                          const Uuid& target, const GridMetrics& grid) {
  const Item* targetItem = item(target);
  if (targetItem == nullptr) {
    return fail(EditError::notFound());
  }
  // An item inside a nested folder has no place of its own here and is refused, which also
  // guarantees that replace can find the target at the top level.
  const std::optional<Container> place = container(target);
  if (!place) {
    return fail(EditError::notFound());
  }
  if (place->kind() == Container::Kind::folder) {
    return fail(EditError::noFoldersInFolders());
  }

  IdSet others(ids.begin(), ids.end());
  // The target may be among the ids; it is taken out because it joins separately as the first
  // member and would otherwise be added twice.
  others.erase(target);
  Page members;
  // Copied now, because replace overwrites the item that targetItem points to.
  members.push_back(*targetItem);
  Page rest = orderedItems(others);
  members.insert(members.end(), std::make_move_iterator(rest.begin()),
                 std::make_move_iterator(rest.end()));
  if (auto allowed = checkCanEnter(members, Container::folder(Uuid())); !allowed) {
    return fail(allowed.error());
  }

  std::string shown = cleanFolderName(name);
  if (shown.empty()) {
    shown = kDefaultFolderName;
  }
  const Uuid folderID = Uuid::random();
  // The empty folder has to be in place before insert, which finds it by id. The others are
  // removed in between, while the new folder does not yet hold their copies.
  replace(target, Item(Folder(folderID, shown, Page{})));
  remove(others, folderID);
  insert(std::move(members), Destination{Container::folder(folderID), std::nullopt}, grid);
  return folderID;
}

void Draft::renameFolder(const Uuid& id, const std::string& name) {
  std::string shown = cleanFolderName(name);
  if (shown.empty()) {
    return;
  }
  // Only this key of the raw data is written; its other entries stay as they are.
  mutateFolder(id, [&](Folder& folder) { folder.raw["displayName"] = PlistValue(shown); });
}

void Draft::addPage(std::optional<int> index) {
  const auto count = static_cast<std::ptrdiff_t>(layout.pages.size());
  // With 3 pages, index 7 becomes 3 and appends, while -1 becomes 0 and inserts at the front.
  const std::ptrdiff_t at = index ? std::clamp<std::ptrdiff_t>(*index, 0, count) : count;
  layout.pages.insert(layout.pages.begin() + at, Page{});
}

void Draft::deletePage(int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= layout.pages.size()) {
    return;
  }
  Page& page = layout.pages[static_cast<std::size_t>(index)];
  // The items are moved out before the page is erased; the pages after it then shift down by one.
  shelf.insert(shelf.end(), std::make_move_iterator(page.begin()),
               std::make_move_iterator(page.end()));
  layout.pages.erase(layout.pages.begin() + index);
}

void Draft::movePage(int from, int to) {
  const auto count = static_cast<int>(layout.pages.size());
  if (from < 0 || from >= count || to < 0 || to >= count || from == to) {
    return;
  }
  Page page = std::move(layout.pages[static_cast<std::size_t>(from)]);
  layout.pages.erase(layout.pages.begin() + from);
  // Pages A B C D moved from 0 to 2 become B C D after the erase and then B C A D. The largest
  // allowed index, count - 1, is the end of the shortened list.
  layout.pages.insert(layout.pages.begin() + to, std::move(page));
}

Result<void, EditError> Draft::sendToLibrary(const std::vector<Uuid>& ids) {
  const IdSet selected(ids.begin(), ids.end());
  const Page sending = orderedItems(selected);
  // Must precede the check below, since all_of is true for an empty list.
  if (sending.empty()) {
    return fail(EditError::notFound());
  }
  // A selected folder arrives whole and so refuses the edit, even if it holds nothing but apps.
  // Passing this check is what allows app() to be dereferenced below.
  const bool onlyApps = std::all_of(sending.begin(), sending.end(),
                                    [](const Item& item) { return item.app() != nullptr; });
  if (!onlyApps) {
    return fail(EditError::onlyAppsInLibrary());
  }

  remove(selected, std::nullopt);
  std::unordered_set<std::string> listed;
  for (const InstalledApp& app : library) {
    listed.insert(app.bundleID);
  }
  for (const Item& item : sending) {
    InstalledApp record;
    record.bundleID = item.app()->bundleID();
    record.name = item.app()->displayName();
    record.type = "User";
    // The library keeps its order; new entries go to the end.
    if (listed.insert(record.bundleID).second) {
      library.push_back(std::move(record));
    }
  }
  return {};
}

Result<void, EditError> Draft::addFromLibrary(const std::string& bundleID,
                                              const Destination& destination,
                                              const GridMetrics& grid) {
  const auto entry = std::find_if(library.begin(), library.end(), [&](const InstalledApp& app) {
    return app.bundleID == bundleID;
  });
  if (entry == library.end()) {
    return fail(EditError::notFound());
  }
  // Taking the entry out and then finding no folder to insert into would lose the app.
  if (!isReachable(destination.container)) {
    return fail(EditError::notFound());
  }
  Page added;
  // The name is read from the entry before erase invalidates it. No checkCanEnter is needed,
  // because an app may enter any kind of container.
  added.push_back(Item(AppIcon(Uuid::random(), bundleID, entry->name)));
  library.erase(entry);
  insert(std::move(added), destination, grid);
  return {};
}

bool canDrop(const Draft& draft, const std::vector<Uuid>& dragged, const Item& target) {
  if (std::find(dragged.begin(), dragged.end(), target.id()) != dragged.end()) {
    return false;
  }
  bool anyLeft = false;
  for (const Uuid& id : dragged) {
    const Item* item = draft.item(id);
    // Ids that no longer name an item are skipped and do not block the drop; if all of them are
    // stale, anyLeft stays false and the drop is refused.
    if (item == nullptr) {
      continue;
    }
    anyLeft = true;
    if (item->kind() != Item::Kind::app && item->kind() != Item::Kind::webClip) {
      return false;
    }
  }
  if (!anyLeft) {
    return false;
  }
  const auto container = draft.container(target.id());
  if (container && container->kind() == Container::Kind::folder) {
    return false;
  }
  // A web clip may be dragged but is not accepted as a target.
  return target.kind() == Item::Kind::app || target.kind() == Item::Kind::folder;
}

}  // namespace velloray::core
