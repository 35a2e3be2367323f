// The draft: the layout a person (or an agent) works on, kept apart from the device until it is
// applied, with its Shelf and App Library list; and every edit that can change it.
//
// Besides the home screen a draft holds the Shelf, a scratch list of items waiting for a place
// (never written to the device), and the App Library list: installed apps placed on no page.
//
// Every edit either completes or refuses with an EditError and leaves the draft exactly as it
// was: each one checks everything it can refuse before it changes anything. The edits keep
// these invariants: every item id occurs at most once in the whole draft; no folder sits in a
// folder; no widget sits in the Dock or a folder; items leave the home screen only for the Shelf
// or the App Library.
//
// A Draft is a plain value. The application runs each edit on a copy of its current draft and
// commits the copy to its History only when the edit succeeds; copies share every item neither
// of them changed (see Item) and the App Library list until one of them changes it (see
// SharedList), so a copy costs little more than its lists of pointers and an edit copies only
// what it changes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "VellorayCore/Arrange.h"
#include "VellorayCore/Device.h"
#include "VellorayCore/DraftIssue.h"
#include "VellorayCore/HomeLayout.h"
#include "VellorayCore/Result.h"
#include "VellorayCore/SharedList.h"
#include "VellorayCore/Uuid.h"

namespace velloray::core {

// Why an edit was refused; description() is the sentence the person sees.
class EditError {
 public:
  enum class Kind { widgetsStayOnPages, noFoldersInFolders, onlyAppsInLibrary, notFound };

  constexpr EditError(Kind kind) : m_kind(kind) {}  // NOLINT: a refusal is just its case
  static constexpr EditError widgetsStayOnPages() { return Kind::widgetsStayOnPages; }
  static constexpr EditError noFoldersInFolders() { return Kind::noFoldersInFolders; }
  static constexpr EditError onlyAppsInLibrary() { return Kind::onlyAppsInLibrary; }
  static constexpr EditError notFound() { return Kind::notFound; }

  [[nodiscard]] constexpr Kind kind() const { return m_kind; }
  // "Widgets can only sit on a page." / "A folder can't go inside another folder." /
  // "Only apps can be sent to the App Library." / "That item is no longer there."
  [[nodiscard]] std::string description() const;

  friend bool operator==(const EditError&, const EditError&) = default;

 private:
  Kind m_kind;
};

// A place that holds items: a page (by 0-based index), a top-level folder (by id), the Dock or
// the Shelf.
class Container {
 public:
  enum class Kind { page, folder, dock, shelf };

  static Container page(int index) { return Container(Kind::page, index, {}); }
  static Container folder(Uuid folderID) { return Container(Kind::folder, 0, folderID); }
  static Container dock() { return Container(Kind::dock, 0, {}); }
  static Container shelf() { return Container(Kind::shelf, 0, {}); }

  [[nodiscard]] Kind kind() const { return m_kind; }
  // The page index of a page container; 0 for the others.
  [[nodiscard]] int pageIndex() const { return m_page; }
  // The folder id of a folder container; the nil id for the others.
  [[nodiscard]] const Uuid& folderID() const { return m_folder; }

  // The unused payload is always zero, so comparing every field compares case and payload.
  friend bool operator==(const Container&, const Container&) = default;

 private:
  Container(Kind kind, int pageIndex, Uuid folderID)
      : m_kind(kind), m_page(pageIndex), m_folder(folderID) {}

  Kind m_kind;
  int m_page;
  Uuid m_folder;
};

// Where items go: immediately in front of `before` when that item is in the container's list,
// otherwise at the end of it.
struct Destination {
  Container container;
  std::optional<Uuid> before;

  friend bool operator==(const Destination&, const Destination&) = default;
};

struct Draft {
  HomeLayout layout;                 // the Dock and the pages as they will be written
  Page shelf;                        // in order; never written to the device
  SharedList<InstalledApp> library;  // apps that live only in the App Library, in order

  // --- Queries. Pointers live as long as the draft is unchanged.

  // A page's items (none when the index is outside the pages); a top-level folder's items, all
  // pages concatenated (none when there is no such folder); the Dock; the Shelf.
  [[nodiscard]] std::vector<const Item*> items(const Container& container) const;
  // The first top-level folder with this id in the Dock, then the pages, then the Shelf.
  [[nodiscard]] const Folder* folder(const Uuid& id) const;
  // Any item, folder contents included: the layout first, then the Shelf.
  [[nodiscard]] const Item* item(const Uuid& id) const;
  // Where the item sits: the Dock, a page or the Shelf at the top level, or a top-level folder.
  [[nodiscard]] std::optional<Container> container(const Uuid& id) const;

  // --- Edits. Each completes or refuses and changes nothing.

  // Moves the items with these ids, in layout order, to the destination. A folder emptied by
  // the move disappears (unless it is the destination); a page emptied by it stays.
  // A destination folder that does not exist is refused with notFound, like ids that match
  // nothing; a negative page index likewise.
  Result<void, EditError> move(const std::vector<Uuid>& ids, const Destination& destination,
                               const GridMetrics& grid);
  // Puts a new folder where `target` stands, holding the target and then the other items in
  // layout order. The name is cleaned (FolderName.h); one that cleans to nothing becomes
  // "Folder". Returns the new folder's id.
  Result<Uuid, EditError> makeFolder(const std::string& name, const std::vector<Uuid>& ids,
                                     const Uuid& target, const GridMetrics& grid);
  // The name is cleaned (FolderName.h); one that cleans to nothing keeps the folder's name. A
  // missing folder is not an error.
  void renameFolder(const Uuid& id, const std::string& name);
  // Inserts one empty page at the index, clamped to 0 … number of pages; appends without one.
  void addPage(std::optional<int> index = std::nullopt);
  // Removes a page and puts its items at the end of the Shelf; an invalid index does nothing.
  void deletePage(int index);
  // Moves a page; `to` indexes the list after the removal. Invalid or equal indexes do nothing.
  void movePage(int from, int to);
  // Moves apps from the home screen or the Shelf to the App Library. Anything but apps refuses.
  Result<void, EditError> sendToLibrary(const std::vector<Uuid>& ids);
  // Takes an app out of the App Library and puts a new item for it at the destination.
  Result<void, EditError> addFromLibrary(const std::string& bundleID,
                                         const Destination& destination, const GridMetrics& grid);

  // What keeps the draft from being written to the device, in a fixed order: the Dock, the
  // overfull pages, the page count, the Shelf. (DraftIssue.cpp)
  [[nodiscard]] std::vector<DraftIssue> issues(const GridMetrics& grid) const;

  // Re-orders the items of the pages alphabetically or by colour and refills the pages; the
  // Dock, the Shelf, the library and folder contents stay as they are. (Arrange.cpp)
  void arrange(const Arrangement& arrangement, const GridMetrics& grid);

 private:
  using IdSet = std::unordered_set<Uuid>;

  // The items with these ids in walking order (Dock, pages, Shelf); a selected folder is taken
  // whole, any other folder is walked into.
  [[nodiscard]] Page orderedItems(const IdSet& ids) const;
  [[nodiscard]] static Result<void, EditError> checkCanEnter(const Page& items,
                                                             const Container& container);
  // Whether the destination names a place that exists (or, for a page, can be made).
  [[nodiscard]] bool isReachable(const Container& container) const;
  void remove(const IdSet& ids, const std::optional<Uuid>& keepingFolder);
  void insert(Page items, const Destination& destination, const GridMetrics& grid);
  // Replaces the top-level item with this id in the Dock, a page or the Shelf.
  void replace(const Uuid& id, Item replacement);
  // Runs `change` on every top-level folder with this id.
  void mutateFolder(const Uuid& id, const std::function<void(Folder&)>& change);
};

// Whether the dragged items may be dropped onto `target` (to make or fill a folder); the drag is
// given by the ids of the items it carries. All must hold: the target is not among them; at
// least one still names an item of the draft, and every one that does is an app or a web clip;
// the target is not inside a folder (folders never nest); the target is an app or a folder.
[[nodiscard]] bool canDrop(const Draft& draft, const std::vector<Uuid>& dragged,
                           const Item& target);

}  // namespace velloray::core

template <>
struct std::hash<velloray::core::EditError> {
  std::size_t operator()(const velloray::core::EditError& error) const noexcept {
    return std::hash<int>()(static_cast<int>(error.kind()));
  }
};

template <>
struct std::hash<velloray::core::Container> {
  std::size_t operator()(const velloray::core::Container& container) const noexcept {
    const std::size_t kind = static_cast<std::size_t>(container.kind());
    return (kind * 0x9E3779B97F4A7C15ULL) ^ std::hash<int>()(container.pageIndex()) ^
           (std::hash<velloray::core::Uuid>()(container.folderID()) << 1);
  }
};

template <>
struct std::hash<velloray::core::Destination> {
  std::size_t operator()(const velloray::core::Destination& destination) const noexcept {
    std::size_t value = std::hash<velloray::core::Container>()(destination.container);
    if (destination.before) {
      value ^= std::hash<velloray::core::Uuid>()(*destination.before) * 31 + 7;
    }
    return value;
  }
};
