/*
 * Lays a draft's containers out as grids of cells and works out which place a key step leads to.
 * of() takes the snapshot, with left-out items already gone, so indexes and cells agree, and a
 * changed draft needs a new map. step() walks the index for left, right, first and last, and hands
 * the rest to stepAcross() and stepRow(), which compare cells; enter() picks the landing place
 * when a row step leaves its container. They all look containers up through area(), count() and
 * cell(). homePage is not filled in by of(), so it stays 0 until the caller sets it before
 * stepping out of the Dock or the Shelf.
 */
#include "VellorayApp/canvas/CanvasMap.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace velloray::app {

using core::Container;
using core::GridSlot;
using core::Item;
using core::Uuid;

namespace {

// Keeps the order of what is left, so the later items close up: with the item at index 1 taken
// out, the one at index 2 becomes index 1. An empty `excluding` copies everything.
std::vector<Item> without(std::span<const Item> items, std::span<const Uuid> excluding) {
  std::vector<Item> kept;
  kept.reserve(items.size());
  for (const Item& item : items) {
    if (std::find(excluding.begin(), excluding.end(), item.id()) == excluding.end()) {
      kept.push_back(item);
    }
  }
  return kept;
}

std::vector<Uuid> idsOf(std::span<const Item> items) {
  std::vector<Uuid> ids;
  ids.reserve(items.size());
  for (const Item& item : items) {
    ids.push_back(item.id());
  }
  return ids;
}

// A page packs like the device: widgets take their cells, and the end is where the packer puts
// one more icon.
CanvasMap::Area pageArea(int index, std::vector<Item> items, int columns) {
  CanvasMap::Area area;
  area.container = Container::page(index);
  // The ids and slots are taken before the probe icon below is added, so the probe gets no place
  // of its own and ids and slots stay in step.
  area.ids = idsOf(items);
  area.slots = core::GridPacker::pack(items, columns).slots;
  // The probe has an empty id and is packed after the real items, so its slot is the last one. It
  // also makes the list non-empty, so back() has a slot to return on a page without items.
  items.emplace_back(core::AppIcon(Uuid(), std::string(), std::string()));
  area.end = core::GridPacker::pack(items, columns).slots.back();
  return area;
}

// The Dock, the Shelf and folders fill their rows one icon after another.
CanvasMap::Area rowsArea(const Container& container, std::span<const Item> items, int columns) {
  // The column count divides below, so a count of 0 or less is raised to 1 rather than dividing by
  // zero.
  columns = std::max(columns, 1);
  CanvasMap::Area area;
  area.container = container;
  area.ids = idsOf(items);
  // With 4 columns, index 6 falls in column 2 (6 % 4) of row 1 (6 / 4).
  const auto slotAt = [columns](int index) {
    return GridSlot{index % columns, index / columns, 1, 1};
  };
  for (int index = 0; index < static_cast<int>(items.size()); ++index) {
    area.slots.push_back(slotAt(index));
  }
  area.end = slotAt(static_cast<int>(items.size()));
  return area;
}

// Joins the folder's pages into one run, so an index counts on across them: after a first page of
// 9 items, the second item of the next page has index 10.
std::vector<Item> folderItems(const core::Folder& folder) {
  std::vector<Item> items;
  for (const core::Page& page : folder.pages) {
    items.insert(items.end(), page.begin(), page.end());
  }
  return items;
}

bool occupies(const GridSlot& slot, int row) {
  return slot.row <= row && row < slot.row + slot.rowSpan;
}

// Columns from the slot's nearer edge to `column`, 0 when the slot covers it. A slot over columns
// 0 and 1 is 2 away from column 3: the smaller of 3 (left edge) and 2 (right edge).
int distance(const GridSlot& slot, int column) {
  if (slot.column <= column && column < slot.column + slot.columnSpan) {
    return 0;
  }
  return std::min(std::abs(slot.column - column),
                  std::abs(slot.column + slot.columnSpan - 1 - column));
}

}  // namespace

CanvasMap CanvasMap::of(const core::Draft& draft, const Shape& shape,
                        std::span<const Uuid> excluding, std::optional<Uuid> openFolder) {
  CanvasMap map;
  const auto& pages = draft.layout.pages;
  for (std::size_t index = 0; index < pages.size(); ++index) {
    map.pages.push_back(
        pageArea(static_cast<int>(index), without(pages[index], excluding), shape.columns));
  }
  // The Dock is one row, however many it holds.
  const std::vector<Item> dock = without(draft.layout.dock, excluding);
  // With the largest int as column count, index % columns is the index itself and index / columns
  // is 0, so every Dock item stays in row 0.
  map.dock = rowsArea(Container::dock(), dock, std::numeric_limits<int>::max());
  map.shelf = rowsArea(Container::shelf(), without(draft.shelf, excluding), shape.shelfColumns);
  // An id the draft has no folder for leaves `folder` empty, and area() then answers null for that
  // container.
  if (openFolder) {
    if (const core::Folder* folder = draft.folder(*openFolder)) {
      map.folder = rowsArea(Container::folder(*openFolder),
                            without(folderItems(*folder), excluding), shape.folderColumns);
    }
  }
  // The new page's index is the number of existing pages, one past the last, so it can't clash
  // with an entry in `pages`.
  if (static_cast<int>(pages.size()) < shape.maxPages) {
    map.newPage = pageArea(static_cast<int>(pages.size()), {}, shape.columns);
  }
  return map;
}

// Searches the draft itself, with nothing left out, so the index can differ from one in a map
// built with `excluding`. A folder's own id is matched before its contents, which gives the place
// of the folder rather than one inside it.
std::optional<CanvasPlace> CanvasMap::locate(const core::Draft& draft, const Uuid& id) {
  std::optional<CanvasPlace> found;
  // A lambda can't name itself, so it is handed itself as `self` to go down into folders. Once
  // `found` is set, the loops at each level stop.
  const auto search = [&](std::span<const Item> items, const Container& container,
                          const auto& self) -> void {
    for (std::size_t index = 0; index < items.size() && !found; ++index) {
      if (items[index].id() == id) {
        found = CanvasPlace{container, static_cast<int>(index)};
        return;
      }
      if (const core::Folder* folder = items[index].folder()) {
        self(folderItems(*folder), Container::folder(folder->id), self);
      }
    }
  };
  search(draft.layout.dock, Container::dock(), search);
  for (std::size_t page = 0; page < draft.layout.pages.size() && !found; ++page) {
    search(draft.layout.pages[page], Container::page(static_cast<int>(page)), search);
  }
  if (!found) {
    search(draft.shelf, Container::shelf(), search);
  }
  return found;
}

// The pointer leads into this map, so it holds only as long as the map lives and its areas stay
// unchanged. Null means the map has no such container, which is different from an empty one.
const CanvasMap::Area* CanvasMap::area(const Container& container) const {
  switch (container.kind()) {
    case Container::Kind::page:
      if (container.pageIndex() >= 0 && container.pageIndex() < static_cast<int>(pages.size())) {
        return &pages[static_cast<std::size_t>(container.pageIndex())];
      }
      return newPage && newPage->container == container ? &*newPage : nullptr;
    case Container::Kind::dock:
      return &dock;
    case Container::Kind::shelf:
      return &shelf;
    case Container::Kind::folder:
      return folder && folder->container == container ? &*folder : nullptr;
  }
  return nullptr;
}

// A missing container counts 0 in both modes, while an empty one counts 1 with `places`, for its
// end.
int CanvasMap::count(const Container& container, Mode mode) const {
  const Area* found = area(container);
  if (found == nullptr) {
    return 0;
  }
  return static_cast<int>(found->ids.size()) + (mode == Mode::places ? 1 : 0);
}

std::optional<GridSlot> CanvasMap::cell(const CanvasPlace& place) const {
  const Area* found = area(place.container);
  // An index equal to the number of items is accepted in either mode and gives the end. Every
  // index below count() therefore has a cell, which the loops in stepRow() and enter() rely on
  // when they dereference the result.
  if (found == nullptr || place.index < 0 || place.index > static_cast<int>(found->ids.size())) {
    return std::nullopt;
  }
  return place.index < static_cast<int>(found->ids.size())
             ? found->slots[static_cast<std::size_t>(place.index)]
             : found->end;
}

std::optional<Uuid> CanvasMap::itemAt(const CanvasPlace& place) const {
  const Area* found = area(place.container);
  if (found == nullptr || place.index < 0 || place.index >= static_cast<int>(found->ids.size())) {
    return std::nullopt;
  }
  return found->ids[static_cast<std::size_t>(place.index)];
}

std::optional<CanvasPlace> CanvasMap::step(const CanvasPlace& from, KeyStep step, Mode mode) const {
  const int size = count(from.container, mode);
  // Index 0 is let through on an empty container even when walking items, so a focus left behind
  // by the last item can still step out. The test for a missing area has to be separate, as its
  // count of 0 would pass the same way.
  if (area(from.container) == nullptr || from.index < 0 || from.index >= std::max(size, 1)) {
    return std::nullopt;
  }
  const bool onPage = from.container.kind() == Container::Kind::page;
  const int page = from.container.pageIndex();
  const int pageCount = static_cast<int>(pages.size());
  switch (step) {
    case KeyStep::left:
      if (from.index > 0) {
        return CanvasPlace{from.container, from.index - 1};
      }
      // Pages without items are skipped when walking items; with `places` each page has at least
      // its end, so the page just before is taken. Outside pages `onPage` stops the loop at once,
      // and the step leads nowhere.
      for (int previous = page - 1; onPage && previous >= 0; --previous) {
        if (const int places = count(Container::page(previous), mode); places > 0) {
          return CanvasPlace{Container::page(previous), places - 1};
        }
      }
      return std::nullopt;
    case KeyStep::right:
      if (from.index + 1 < size) {
        return CanvasPlace{from.container, from.index + 1};
      }
      // The loop ends at the existing pages, so stepping right does not reach the new page; that
      // takes nextPage.
      for (int next = page + 1; onPage && next < pageCount; ++next) {
        if (count(Container::page(next), mode) > 0) {
          return CanvasPlace{Container::page(next), 0};
        }
      }
      return std::nullopt;
    case KeyStep::first:
      return size > 0 ? std::optional(CanvasPlace{from.container, 0}) : std::nullopt;
    case KeyStep::last:
      return size > 0 ? std::optional(CanvasPlace{from.container, size - 1}) : std::nullopt;
    case KeyStep::nextPage:
    case KeyStep::previousPage:
      return onPage ? stepAcross(from, step, mode) : std::nullopt;
    case KeyStep::up:
      return stepRow(from, false, mode);
    case KeyStep::down:
      return stepRow(from, true, mode);
  }
  return std::nullopt;
}

std::optional<CanvasPlace> CanvasMap::stepAcross(const CanvasPlace& from, KeyStep step,
                                                 Mode mode) const {
  const int page = from.container.pageIndex();
  const int pageCount = static_cast<int>(pages.size());
  const int direction = step == KeyStep::nextPage ? 1 : -1;
  if (mode == Mode::items) {
    // The focus goes to the first item of the nearest page that has one.
    for (int other = page + direction; other >= 0 && other < pageCount; other += direction) {
      if (count(Container::page(other), mode) > 0) {
        return CanvasPlace{Container::page(other), 0};
      }
    }
    return std::nullopt;
  }
  // A lifted item keeps its place, or the end of a shorter page; past the last page is a new one.
  const int other = page + direction;
  if (other >= 0 && other < pageCount) {
    // From index 7 to a page with 3 items there are 4 places, so the lifted item goes to index 3,
    // that page's end. The count is at least 1 here, so the index can't become negative.
    return CanvasPlace{Container::page(other),
                       std::min(from.index, count(Container::page(other), mode) - 1)};
  }
  if (other == pageCount && newPage) {
    return CanvasPlace{newPage->container, 0};
  }
  return std::nullopt;
}

std::optional<CanvasPlace> CanvasMap::stepRow(const CanvasPlace& from, bool down, Mode mode) const {
  const Area* here = area(from.container);
  const auto current = cell(from);
  if (here == nullptr || !current) {
    return std::nullopt;
  }
  const int size = count(from.container, mode);
  // The comparison is strict, so of two places equally near the one earlier in reading order wins.
  // An item several rows tall is found from each row it covers.
  const auto nearestIn = [&](int row) -> std::optional<CanvasPlace> {
    std::optional<CanvasPlace> best;
    int bestDistance = std::numeric_limits<int>::max();
    for (int index = 0; index < size; ++index) {
      const GridSlot slot = *cell({from.container, index});
      if (occupies(slot, row) && distance(slot, current->column) < bestDistance) {
        bestDistance = distance(slot, current->column);
        best = CanvasPlace{from.container, index};
      }
    }
    return best;
  };
  int lastRow = 0;
  for (int index = 0; index < size; ++index) {
    const GridSlot slot = *cell({from.container, index});
    lastRow = std::max(lastRow, slot.row + slot.rowSpan - 1);
  }
  if (down) {
    // Starts below the last row the current place covers, so a tall item doesn't find itself
    // again: from rows 0 and 1 the search begins at row 2. Rows with nothing in them are passed
    // over.
    for (int row = current->row + current->rowSpan; row <= lastRow; ++row) {
      if (auto found = nearestIn(row)) {
        return found;
      }
    }
  } else {
    for (int row = current->row - 1; row >= 0; --row) {
      if (auto found = nearestIn(row)) {
        return found;
      }
    }
  }

  // Out of the container: the pages sit above the Dock, and the Dock above the Shelf.
  const int column = current->column;
  // Clamped because homePage may lie past the last page. Without any pages it gives page 0, which
  // area() answers with the new page if there is one.
  const auto home = [&] {
    return Container::page(
        std::clamp(homePage, 0, std::max(0, static_cast<int>(pages.size()) - 1)));
  };
  switch (from.container.kind()) {
    case Container::Kind::page:
      if (!down) {
        return std::nullopt;
      }
      // Walking items, an empty Dock has nothing to enter and the step goes on to the Shelf. With
      // `places` the Dock's end takes it, so the Shelf is reached from there by another step.
      if (auto found = enter(Container::dock(), true, column, mode)) {
        return found;
      }
      return enter(Container::shelf(), true, column, mode);
    case Container::Kind::dock:
      return down ? enter(Container::shelf(), true, column, mode)
                  : enter(home(), false, column, mode);
    case Container::Kind::shelf:
      if (down) {
        return std::nullopt;
      }
      if (auto found = enter(Container::dock(), false, column, mode)) {
        return found;
      }
      return enter(home(), false, column, mode);
    // Up and down stay inside an open folder, as left and right do, so the keys don't carry an
    // item or the focus out of it.
    case Container::Kind::folder:
      return std::nullopt;
  }
  return std::nullopt;
}

std::optional<CanvasPlace> CanvasMap::enter(const Container& container, bool fromAbove, int column,
                                            Mode mode) const {
  const int size = count(container, mode);
  if (size == 0) {
    return std::nullopt;
  }
  // Starts at the extreme the loop moves away from: the smallest first row when coming from above,
  // the greatest last row from below. At least one slot covers the row found, so a container with
  // places yields one.
  int row = fromAbove ? std::numeric_limits<int>::max() : 0;
  for (int index = 0; index < size; ++index) {
    const GridSlot slot = *cell({container, index});
    row = fromAbove ? std::min(row, slot.row) : std::max(row, slot.row + slot.rowSpan - 1);
  }
  std::optional<CanvasPlace> best;
  int bestDistance = std::numeric_limits<int>::max();
  for (int index = 0; index < size; ++index) {
    const GridSlot slot = *cell({container, index});
    if (occupies(slot, row) && distance(slot, column) < bestDistance) {
      bestDistance = distance(slot, column);
      best = CanvasPlace{container, index};
    }
  }
  return best;
}

}  // namespace velloray::app
