// Placing a page's items on the home-screen grid, the way the device fills a page.
//
// Apps, folders, web clips and unknown entries take one cell; a widget takes a block given by its
// size (an unrecognised size counts as small). A footprint never spans more columns than the
// grid has; rows are never clipped. Items are placed in order, each at the first free position
// scanning rows from the top and columns from the left, so a later small item fills a hole left
// beside or above an earlier large one. All operations are pure.
#pragma once

#include <span>
#include <vector>

#include "VellorayCore/Device.h"
#include "VellorayCore/HomeLayout.h"

namespace velloray::core {

struct GridSlot {
  int column = 0;  // 0-based, from the left
  int row = 0;     // 0-based, from the top
  int columnSpan = 1;
  int rowSpan = 1;

  friend bool operator==(const GridSlot&, const GridSlot&) = default;
};

struct GridPacker {
  struct Packing {
    std::vector<GridSlot> slots;  // one per item, in the items' order
    int rowsUsed = 0;
  };

  // The item's footprint before clamping: 1 × 1, or the widget's cells.
  static WidgetItem::Cells footprint(const Item& item);

  // `columns` below 1 counts as 1.
  static Packing pack(std::span<const Item> items, int columns);
  // The sum of the clamped footprints' areas.
  static int cellsUsed(std::span<const Item> items, int columns);
  // Packed rows beyond the grid's when widget sizes can be trusted; otherwise more items than
  // cells, and never when a widget makes the count meaningless.
  static bool isOverfull(std::span<const Item> items, const GridMetrics& grid);
};

}  // namespace velloray::core
