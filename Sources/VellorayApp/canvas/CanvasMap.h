// The canvas as the keyboard walks it: each page, the Dock, the Shelf and the open folder as a
// grid of places in reading order, and where a step from one place leads. Plain values and pure
// functions, built from a draft; CanvasKeyboard asks them where the focus or a lifted item goes.
//
// A place is an index into a container's items. Walking the items (the focus) the places are
// the items themselves; walking places (a lifted item) they are the gaps a drop can fill, the
// end of each container included, counted with the lifted items taken out, so place i of a page
// is where a drop leaves the first lifted item at index i.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "VellorayApp/canvas/KeyAction.h"
#include "VellorayCore/Draft.h"
#include "VellorayCore/GridPacker.h"
#include "VellorayCore/Uuid.h"

namespace velloray::app {

struct CanvasPlace {
  core::Container container = core::Container::page(0);
  int index = 0;
  friend bool operator==(const CanvasPlace&, const CanvasPlace&) = default;
};

struct CanvasMap {
  // How the containers are drawn, which the draft does not say.
  struct Shape {
    int columns = 4;        // a page's
    int folderColumns = 3;  // an open folder's
    int shelfColumns = 4;   // the Shelf panel's, as wide as it is shown
    int maxPages = 15;      // a step past the last page makes a new one below this
  };
  // One container: its items in order and where each stands on its grid.
  struct Area {
    core::Container container = core::Container::page(0);
    std::vector<core::Uuid> ids;
    std::vector<core::GridSlot> slots;  // one per item
    core::GridSlot end;                 // where one more 1 × 1 item would go
  };
  enum class Mode { items, places };

  std::vector<Area> pages;
  Area dock;
  Area shelf;
  std::optional<Area> folder;  // the open one
  // A new page after the last one, where a lifted item may go while pages are left.
  std::optional<Area> newPage;
  // The page a step up out of the Dock goes to: the one the focus last stood on.
  int homePage = 0;

  // The draft's containers without the items in `excluding`; `openFolder` adds that folder.
  static CanvasMap of(const core::Draft& draft, const Shape& shape,
                      std::span<const core::Uuid> excluding = {},
                      std::optional<core::Uuid> openFolder = std::nullopt);
  // Where an item stands: its container and its index there (a folder's pages run on).
  static std::optional<CanvasPlace> locate(const core::Draft& draft, const core::Uuid& id);

  [[nodiscard]] const Area* area(const core::Container& container) const;
  // How many places the container has: its items, and with `places` its end.
  [[nodiscard]] int count(const core::Container& container, Mode mode) const;
  // Where `step` leads from `from`; none where it leads nowhere (the first page's first row, the
  // end of the Dock, an empty canvas). Walking items, empty pages are passed over.
  [[nodiscard]] std::optional<CanvasPlace> step(const CanvasPlace& from, KeyStep step,
                                                Mode mode) const;
  // The row and column (from 0) of a place; the end of a container is where one more item goes.
  [[nodiscard]] std::optional<core::GridSlot> cell(const CanvasPlace& place) const;
  // The item at a place; none at the end of a container.
  [[nodiscard]] std::optional<core::Uuid> itemAt(const CanvasPlace& place) const;

 private:
  [[nodiscard]] std::optional<CanvasPlace> stepAcross(const CanvasPlace& from, KeyStep step,
                                                      Mode mode) const;
  [[nodiscard]] std::optional<CanvasPlace> stepRow(const CanvasPlace& from, bool down,
                                                   Mode mode) const;
  // Entering `container` from above (its first row) or below (its last) near `column`.
  [[nodiscard]] std::optional<CanvasPlace> enter(const core::Container& container, bool fromAbove,
                                                 int column, Mode mode) const;
};

}  // namespace velloray::app
