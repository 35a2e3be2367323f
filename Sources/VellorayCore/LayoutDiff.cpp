/*
 * Compares two layouts by flattening each into a map from an item's handle to its Spot, then
 * looking up every old handle in the new map. Home-screen spots are entered first and the App
 * Library only fills in handles that have none, so the order inside spotsOf matters. Folders are
 * compared apart from this, by name alone. changeCount turns the finished diff into one number and
 * falls back on fingerprints when the diff shows nothing.
 */
#include "VellorayCore/LayoutDiff.h"

#include <algorithm>
#include <cstdlib>
#include <unordered_map>

#include "VellorayCore/AgentTools.h"
#include "VellorayCore/LayoutFingerprint.h"

namespace velloray::core {
namespace {

// The index is the position in the list that was walked: a page, the Dock, or a folder's pages run
// together. Library spots all have 0.
struct Spot {
  LayoutDiff::Place place;
  std::size_t index;
  std::string name;
};

using SpotMap = std::unordered_map<std::string, Spot>;

// Skipping empty pages closes the numbering up: in [A], [], [B] the item B is on page 1, counted
// from 0, so adding or dropping an empty page moves nothing. The pointers refer into `layout`,
// which must outlive them.
std::vector<const Page*> nonEmptyPages(const HomeLayout& layout) {
  std::vector<const Page*> pages;
  for (const Page& page : layout.pages) {
    if (!page.empty()) {
      pages.push_back(&page);
    }
  }
  return pages;
}

void record(const Item& item, const LayoutDiff::Place& place, std::size_t index, SpotMap& spots) {
  // Only apps and web clips are followed: widgets have no stable handle across reads, and
  // unknown entries have none at all.
  if (item.app() == nullptr && item.webClip() == nullptr) {
    return;
  }
  // The handle is dereferenced unchecked, which relies on AgentTools::handle giving one for every
  // app and web clip.
  std::optional<std::string> handle = AgentTools::handle(item);
  // A later occurrence of the same handle wins, as if the earlier one were not there.
  spots.insert_or_assign(std::move(*handle), Spot{place, index, item.displayName()});
}

// These two overloads let walk take both a Page and the pointer list that Folder::items returns.
const Item& itemAt(const Page& items, std::size_t index) { return items[index]; }
const Item& itemAt(const std::vector<const Item*>& items, std::size_t index) {
  return *items[index];
}

// `page` is the page the list stands on (none for the Dock): a folder's place names it.
template <class List>
void walk(const List& items, const LayoutDiff::Place& place, std::optional<int> page,
          SpotMap& spots) {
  // Widgets, folders and unknown entries take up an index although they are not recorded. Removing
  // the widget from [widget, A] shifts A from 1 to 0, and A then counts as reordered.
  for (std::size_t index = 0; index < items.size(); ++index) {
    const Item& item = itemAt(items, index);
    if (const Folder* folder = item.folder()) {
      // The folder itself is not followed, only what it holds, through all of its pages.
      walk(folder->items(), LayoutDiff::Place::folder(folder->name(), page), page, spots);
    } else {
      record(item, place, index, spots);
    }
  }
}

SpotMap spotsOf(const Page& dock, const std::vector<const Page*>& pages,
                const std::vector<InstalledApp>& library) {
  SpotMap spots;
  walk(dock, LayoutDiff::Place::dock(), std::nullopt, spots);
  for (std::size_t p = 0; p < pages.size(); ++p) {
    const int page = static_cast<int>(p);
    walk(*pages[p], LayoutDiff::Place::page(page), page, spots);
  }
  // Library apps are keyed by bundle ID, so one is matched with a home-screen item only where that
  // item's handle is the same text.
  for (const InstalledApp& app : library) {
    // try_emplace keeps the home-screen spot of an app that is also listed in the library.
    spots.try_emplace(app.bundleID, Spot{LayoutDiff::Place::library(), 0, app.name});
  }
  return spots;
}

// Folders inside folders are not visited. The Dock comes first, then the pages, and this gives
// foldersCreated and foldersRemoved their order.
std::vector<std::string> folderNames(const Page& dock, const std::vector<const Page*>& pages) {
  std::vector<std::string> names;
  const auto collect = [&names](const Page& items) {
    for (const Item& item : items) {
      if (const Folder* folder = item.folder()) {
        names.push_back(folder->name());
      }
    }
  };
  collect(dock);
  for (const Page* page : pages) {
    collect(*page);
  }
  return names;
}

// Names are compared by presence, not by number: two folders called Games against one give
// nothing, while two against none give the name twice.
std::vector<std::string> missingFrom(const std::vector<std::string>& names,
                                     const std::vector<std::string>& others) {
  const std::unordered_set<std::string> present(others.begin(), others.end());
  std::vector<std::string> missing;
  for (const std::string& name : names) {
    if (!present.contains(name)) {
      missing.push_back(name);
    }
  }
  return missing;
}

}  // namespace

std::string LayoutDiff::Place::label() const {
  switch (m_kind) {
    case Kind::page:
      // Widening before adding 1 keeps the largest int from overflowing; index 2 reads "Page 3".
      return "Page " + std::to_string(static_cast<long long>(m_page) + 1);
    case Kind::dock:
      return "Dock";
    case Kind::library:
      return "App Library";
    case Kind::folder:
      return "\u201C" + (m_folderName.empty() ? std::string("Folder") : m_folderName) + "\u201D";
  }
  return {};
}

LayoutDiff::LayoutDiff(const HomeLayout& before, const HomeLayout& after,
                       const std::vector<InstalledApp>& libraryBefore,
                       const std::vector<InstalledApp>& libraryAfter) {
  const std::vector<const Page*> pagesWere = nonEmptyPages(before);
  const std::vector<const Page*> pagesAre = nonEmptyPages(after);
  const SpotMap was = spotsOf(before.dock, pagesWere, libraryBefore);
  const SpotMap is = spotsOf(after.dock, pagesAre, libraryAfter);

  // Any visiting order gives the same result: `moved` is sorted below by name and then by
  // handle, and handles are unique within it.
  for (const auto& [handle, old] : was) {
    const auto found = is.find(handle);
    // An item gone from the new state is passed over, and one that is only in the new state is
    // never visited, so installing or removing an app is not a change here.
    if (found == is.end()) {
      continue;
    }
    const Spot& now = found->second;
    // The place is compared before the index, so an item counts as moved or as reordered, never
    // both. Page places compare by number: a new non-empty page put in front moves every followed
    // item that sits directly on a later page.
    if (!(old.place == now.place)) {
      moved.push_back(Change{handle, now.name, old.place, now.place});
      touched.insert(handle);
    } else if (old.index != now.index && old.place.kind() != Place::Kind::library) {
      // Each shifted item counts: dragging the last of five apps to the front of its page adds
      // five.
      ++reordered;
      touched.insert(handle);
    }
  }
  std::sort(moved.begin(), moved.end(), [](const Change& a, const Change& b) {
    if (a.name != b.name) {
      return a.name < b.name;
    }
    return a.identifier < b.identifier;
  });

  pagesBefore = static_cast<int>(pagesWere.size());
  pagesAfter = static_cast<int>(pagesAre.size());
  const std::vector<std::string> namesWere = folderNames(before.dock, pagesWere);
  const std::vector<std::string> namesAre = folderNames(after.dock, pagesAre);
  // A renamed folder appears once in each list, and since its name is part of the place, its apps
  // count as moved too. Renaming a folder of three apps gives a changeCount of 3 + 1 + 1 = 5.
  foldersCreated = missingFrom(namesAre, namesWere);
  foldersRemoved = missingFrom(namesWere, namesAre);
}

// `touched` needs no test, as it grows only together with `moved` or `reordered`. This can be true
// while changeCount returns 1, for a difference that only the fingerprints see.
bool LayoutDiff::isEmpty() const {
  return moved.empty() && reordered == 0 && pagesBefore == pagesAfter && foldersCreated.empty() &&
         foldersRemoved.empty();
}

std::vector<LayoutDiff::Change> LayoutDiff::toLibrary() const {
  std::vector<Change> changes;
  // Such a change cannot also start in the library, because all library places are equal and an
  // unchanged place is never in `moved`.
  std::copy_if(moved.begin(), moved.end(), std::back_inserter(changes),
               [](const Change& change) { return change.to.kind() == Place::Kind::library; });
  return changes;
}

std::vector<LayoutDiff::Change> LayoutDiff::fromLibrary() const {
  std::vector<Change> changes;
  std::copy_if(moved.begin(), moved.end(), std::back_inserter(changes),
               [](const Change& change) { return change.from.kind() == Place::Kind::library; });
  return changes;
}

int changeCount(const LayoutDiff& diff, const HomeLayout& base, const HomeLayout& draft) {
  // With two apps moved, one folder created and pages going from 3 to 2, this is 2 + 1 + 0 + 1 =
  // 4.
  const auto count = diff.touched.size() + diff.foldersCreated.size() + diff.foldersRemoved.size() +
                     static_cast<std::size_t>(std::abs(diff.pagesAfter - diff.pagesBefore));
  if (count > 0) {
    return static_cast<int>(count);
  }
  // The fingerprints are computed only when nothing was counted, and they add at most 1 however
  // much differs.
  return LayoutFingerprint(draft) == LayoutFingerprint(base) ? 0 : 1;
}

}  // namespace velloray::core
