// LayoutDiff: what applying a draft would change, summarised for people.
//
// Computed from two layouts and their App-Library-only lists: which apps and web clips moved to
// another place (a page, a folder, the Dock, the App Library), how many stayed in their place
// but changed position there, how the count of non-empty pages changes, and which folder names
// appear or disappear. Items are followed by their handle (AgentTools::handle), so the summary
// holds across reads that give items fresh ids. Widgets and unknown entries are not followed.
//
// It is a summary, not a patch: nothing is ever applied from it. Building one is linear in the
// number of items apart from sorting the moved items for display.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "VellorayCore/Device.h"
#include "VellorayCore/HomeLayout.h"

namespace velloray::core {

struct LayoutDiff {
  // Where an item sits. Page indices count only the non-empty pages, from 0.
  class Place {
   public:
    enum class Kind { page, folder, dock, library };

    static Place page(int index) { return Place(Kind::page, index, {}, std::nullopt); }
    // `page` is the index of the page holding the folder; none when the folder is in the Dock.
    static Place folder(std::string name, std::optional<int> page) {
      return Place(Kind::folder, 0, std::move(name), page);
    }
    static Place dock() { return Place(Kind::dock, 0, {}, std::nullopt); }
    static Place library() { return Place(Kind::library, 0, {}, std::nullopt); }

    [[nodiscard]] Kind kind() const { return m_kind; }
    // The index of a page place; 0 for the others.
    [[nodiscard]] int pageIndex() const { return m_page; }
    // The name and the page of a folder place; empty and none for the others.
    [[nodiscard]] const std::string& folderName() const { return m_folderName; }
    [[nodiscard]] std::optional<int> folderPage() const { return m_folderPage; }

    // "Page 3", "Dock", "App Library", or the folder's name in typographic quotes (“Games”),
    // “Folder” for a folder without a name.
    [[nodiscard]] std::string label() const;

    // Unused payloads are always empty, so comparing every field compares case and payload.
    friend bool operator==(const Place&, const Place&) = default;

   private:
    Place(Kind kind, int pageIndex, std::string folderName, std::optional<int> folderPage)
        : m_kind(kind),
          m_page(pageIndex),
          m_folderName(std::move(folderName)),
          m_folderPage(folderPage) {}

    Kind m_kind;
    int m_page;
    std::string m_folderName;
    std::optional<int> m_folderPage;
  };

  // One item that changed its place.
  struct Change {
    std::string identifier;  // the item's handle
    std::string name;        // its display name in the new layout
    Place from;
    Place to;

    friend bool operator==(const Change&, const Change&) = default;
  };

  std::vector<Change> moved;  // by name, then by handle, both in code-point order
  int reordered = 0;          // items that kept their place but not their position in it
  int pagesBefore = 0;        // non-empty pages
  int pagesAfter = 0;
  std::vector<std::string> foldersCreated;  // top-level folder names only after, in order
  std::vector<std::string> foldersRemoved;  // top-level folder names only before, in order
  std::unordered_set<std::string> touched;  // handles of every moved or reordered item

  LayoutDiff(const HomeLayout& before, const HomeLayout& after,
             const std::vector<InstalledApp>& libraryBefore,
             const std::vector<InstalledApp>& libraryAfter);

  // Nothing moved, nothing reordered, the same page count, no folder created or removed.
  [[nodiscard]] bool isEmpty() const;
  // The moves into the App Library and out of it, in `moved` order.
  [[nodiscard]] std::vector<Change> toLibrary() const;
  [[nodiscard]] std::vector<Change> fromLibrary() const;

  friend bool operator==(const LayoutDiff&, const LayoutDiff&) = default;
};

// The number of changes the window shows for a draft layout against the device's (`base`), with
// `diff` their diff: the touched items, the folders created and removed and the change in the
// page count; when that is 0 but the layouts still differ (a widget moved, an empty page added),
// 1; otherwise 0. A draft with nothing to undo has no changes at all: the caller knows that.
[[nodiscard]] int changeCount(const LayoutDiff& diff, const HomeLayout& base,
                              const HomeLayout& draft);

}  // namespace velloray::core

template <>
struct std::hash<velloray::core::LayoutDiff::Place> {
  std::size_t operator()(const velloray::core::LayoutDiff::Place& place) const noexcept {
    std::size_t value = static_cast<std::size_t>(place.kind()) * 0x9E3779B97F4A7C15ULL;
    value ^= std::hash<int>()(place.pageIndex()) + 0x9E3779B9 + (value << 6) + (value >> 2);
    value ^= std::hash<std::string>()(place.folderName()) + (value << 6) + (value >> 2);
    value ^= std::hash<int>()(place.folderPage().value_or(-1)) + (value << 6) + (value >> 2);
    return value;
  }
};
