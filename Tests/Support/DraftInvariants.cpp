/*
 * Walks a draft's Dock, pages and Shelf, folder contents included, and reports broken rules as
 * sentences. One check looks at a single draft; the other takes a census of two drafts and matches
 * items by id, letting an app that left or arrived be accounted for by the App Library. The exact
 * encoding uses the same list order but keeps ids and page boundaries, so it can tell apart drafts
 * that both pass the checks. Nothing here changes a draft, and a census points into the draft it
 * was taken from, so that draft must outlive it.
 */
#include "Support/DraftInvariants.h"

#include <map>
#include <set>
#include <unordered_map>

namespace velloray::testsupport {
namespace {

using core::Draft;
using core::Folder;
using core::Item;
using core::Page;
using core::PlistValue;
using core::Uuid;

enum class Place { dock, page, shelf };

std::string label(const Item& item) {
  return std::string(Item::kindName(item.kind())) + " \"" + item.displayName() + "\" " +
         item.id().string();
}

// Calls visit for the Dock, then each page, then the Shelf. exactEncoding relies on this fixed
// order. The index means something only for pages and is 0 for the other two. The App Library is
// not visited, as it holds app records and not items.
template <class Visit>
void forEachList(const Draft& draft, Visit visit) {
  visit(draft.layout.dock, Place::dock, 0);
  for (std::size_t j = 0; j < draft.layout.pages.size(); ++j) {
    visit(draft.layout.pages[j], Place::page, j);
  }
  visit(draft.shelf, Place::shelf, 0);
}

// Every item of a list to any depth, with the folder it sits in (nullptr at the top level).
template <class Visit>
void walk(const Page& items, const Folder* parent, Visit& visit) {
  for (const Item& item : items) {
    // A folder is visited before its contents. The visitor is passed by reference through the
    // recursion, so one object sees the whole list at any depth.
    visit(item, parent);
    if (const Folder* folder = item.folder()) {
      for (const Page& page : folder->pages) {
        walk(page, folder, visit);
      }
    }
  }
}

struct Census {
  std::unordered_map<Uuid, const Item*> leaves;      // every item that is not a folder
  std::unordered_map<Uuid, std::size_t> folderSize;  // every folder's item count
  std::multiset<std::string> library;
};

Census censusOf(const Draft& draft) {
  Census census;
  const auto visit = [&](const Item& item, const Folder*) {
    if (const Folder* folder = item.folder()) {
      census.folderSize[item.id()] = folder->items().size();
    } else {
      // A repeated id overwrites the earlier entry, so the census cannot show duplicates; finding
      // them is left to structuralProblems.
      census.leaves[item.id()] = &item;
    }
  };
  auto visitor = visit;
  forEachList(draft, [&](const Page& list, Place, std::size_t) { walk(list, nullptr, visitor); });
  for (const core::InstalledApp& app : draft.library) {
    census.library.insert(app.bundleID);
  }
  return census;
}

// Folders are encoded with their pages, so that a change of page boundaries shows.
PlistValue encodeExactly(const Page& items) {
  PlistValue::Array entries;
  for (const Item& item : items) {
    PlistValue::Dictionary entry;
    entry.emplace("id", item.id().string());
    if (const Folder* folder = item.folder()) {
      // The folder's raw data goes in beside its pages, so a change to either makes the encodings
      // differ.
      entry["raw"] = PlistValue(folder->raw);
      PlistValue::Array pages;
      for (const Page& page : folder->pages) {
        pages.push_back(encodeExactly(page));
      }
      entry["pages"] = PlistValue(std::move(pages));
    } else {
      entry["form"] = item.listForm();
    }
    entries.emplace_back(std::move(entry));
  }
  return PlistValue(std::move(entries));
}

}  // namespace

std::vector<std::string> structuralProblems(const Draft& draft) {
  std::vector<std::string> problems;
  std::set<Uuid> seen;
  forEachList(draft, [&](const Page& list, Place place, std::size_t index) {
    auto visit = [&](const Item& item, const Folder* parent) {
      // insert() reports false from the second sighting on, so an item found three times yields
      // two problems. The set is shared by all lists, which catches one copy on a page and another
      // on the Shelf.
      if (!seen.insert(item.id()).second) {
        problems.push_back(label(item) + " occurs more than once");
      }
      if (parent != nullptr && item.kind() == Item::Kind::folder) {
        problems.push_back(label(item) + " is inside folder \"" + parent->name() + "\"");
      }
      // The parent folder takes precedence in the message: a widget in a folder on the Dock is
      // reported as in the folder, not in the Dock.
      if (item.kind() == Item::Kind::widget && (parent != nullptr || place == Place::dock)) {
        problems.push_back(label(item) + " is in " +
                           (parent != nullptr ? "folder \"" + parent->name() + "\"" : "the Dock"));
      }
    };
    walk(list, nullptr, visit);
    (void)index;
  });
  return problems;
}

std::vector<std::string> conservationProblems(const Draft& before, const Draft& after) {
  std::vector<std::string> problems;
  const Census was = censusOf(before);
  const Census is = censusOf(after);

  std::multiset<std::string> leftAsApps;  // identifiers of apps that left
  for (const auto& [id, item] : was.leaves) {
    const auto found = is.leaves.find(id);
    // An item present in both drafts may have moved anywhere, as its position is not compared;
    // only its kind and written form must be the same.
    if (found != is.leaves.end()) {
      if (!(found->second->listForm() == item->listForm()) ||
          found->second->kind() != item->kind()) {
        problems.push_back(label(*item) + " changed its content");
      }
      continue;
    }
    // An app may vanish if the later library lists it. Its identifier is noted so that the library
    // check below can accept a new entry for it.
    if (item->app() != nullptr && is.library.contains(item->app()->bundleID())) {
      leftAsApps.insert(item->app()->bundleID());
      continue;
    }
    problems.push_back(label(*item) + " was lost");
  }

  std::multiset<std::string> arrivedAsApps;  // identifiers of apps that are new
  for (const auto& [id, item] : is.leaves) {
    if (was.leaves.contains(id)) {
      continue;
    }
    // The mirror case looks in the earlier library. Taking an app from the library to a page gives
    // an item with a new id, which is accepted here and also explains why its library entry may be
    // gone.
    if (item->app() != nullptr && was.library.contains(item->app()->bundleID())) {
      arrivedAsApps.insert(item->app()->bundleID());
      continue;
    }
    problems.push_back(label(*item) + " appeared from nowhere");
  }

  for (const auto& [id, size] : was.folderSize) {
    // Only a folder that was already empty is reported. One that held items may go, since its
    // contents are checked as leaves above. New folders are not reported.
    if (!is.folderSize.contains(id) && size == 0) {
      problems.push_back("empty folder " + id.string() + " was lost");
    }
  }

  // Going through a set handles each identifier once, even if the library lists it several times.
  for (const std::string& bundleID :
       std::set<std::string>(was.library.begin(), was.library.end())) {
    if (!is.library.contains(bundleID) && !arrivedAsApps.contains(bundleID)) {
      problems.push_back("library entry " + bundleID + " was lost");
    }
  }
  for (const std::string& bundleID : std::set<std::string>(is.library.begin(), is.library.end())) {
    // An identifier may occur as often as before, or once if it was absent. From 0 to 1 passes
    // this check, from 0 to 2 is reported, and 2 staying 2 is accepted.
    if (is.library.count(bundleID) > std::max<std::size_t>(was.library.count(bundleID), 1)) {
      problems.push_back("library entry " + bundleID + " is duplicated");
    }
    if (!was.library.contains(bundleID) && !leftAsApps.contains(bundleID)) {
      problems.push_back("library entry " + bundleID + " appeared from nowhere");
    }
  }
  return problems;
}

std::vector<std::string> editProblems(const Draft& before, const Draft& after) {
  // Only the later draft is checked for structure, so a fault already present in the earlier one
  // is reported as well if the edit left it in place.
  std::vector<std::string> problems = structuralProblems(after);
  std::vector<std::string> more = conservationProblems(before, after);
  problems.insert(problems.end(), more.begin(), more.end());
  return problems;
}

PlistValue exactEncoding(const Draft& draft) {
  // The first entry is the Dock, the last is the Shelf and the pages lie between, so moving an
  // item across a page boundary changes the result even if the overall item order stays the same.
  PlistValue::Array lists;
  forEachList(draft,
              [&](const Page& list, Place, std::size_t) { lists.push_back(encodeExactly(list)); });
  PlistValue::Array library;
  // Records are added in library order, so two drafts with the same apps in a different order do
  // not count as equal.
  for (const core::InstalledApp& app : draft.library) {
    PlistValue::Array tags(app.tags.begin(), app.tags.end());
    library.push_back(PlistValue::dictionary({{"id", app.bundleID},
                                              {"name", app.name},
                                              {"type", app.type},
                                              {"tags", PlistValue(std::move(tags))},
                                              {"launchProhibited", app.launchProhibited},
                                              {"isAppClip", app.isAppClip}}));
  }
  return PlistValue::dictionary(
      {{"layout", PlistValue(std::move(lists))}, {"library", PlistValue(std::move(library))}});
}

}  // namespace velloray::testsupport
