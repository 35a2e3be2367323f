/*
 * Places items first-fit on a grid without a bottom and judges from the result whether a page
 * overflows. pack takes each item's footprint, narrows it to the grid and looks for the first free
 * block in an Occupancy, which adds rows as needed. Placing therefore never fails; too many items
 * show up as more rowsUsed than the device has, which is what isOverfull compares.
 */
#include "VellorayCore/GridPacker.h"

#include <algorithm>

namespace velloray::core {
namespace {

// Rows of C cells, grown downward as blocks are placed.
class Occupancy {
 public:
  // Columns must be at least 1, since rowCount divides by it; pack sees to that.
  explicit Occupancy(int columns) : m_columns(columns) {}

  // Rows not yet allocated count as free. The columns are not checked, so the caller must keep
  // column + width within the grid.
  [[nodiscard]] bool isFree(int row, int column, int width, int height) const {
    for (int r = row; r < row + height && r < rowCount(); ++r) {
      for (int c = column; c < column + width; ++c) {
        if (m_cells[index(r, c)] != 0) {
          return false;
        }
      }
    }
    return true;
  }

  void occupy(int row, int column, int width, int height) {
    if (rowCount() < row + height) {
      // Cells are stored row by row, so growing at the end leaves the earlier ones in place. With
      // 4 columns, a 2 × 2 block at the top makes 8 cells.
      m_cells.resize(static_cast<std::size_t>(row + height) * static_cast<std::size_t>(m_columns),
                     0);
    }
    for (int r = row; r < row + height; ++r) {
      for (int c = column; c < column + width; ++c) {
        m_cells[index(r, c)] = 1;
      }
    }
    // Rows that are full can hold nothing more; later scans start below them.
    while (m_firstOpenRow < rowCount() && isRowFull(m_firstOpenRow)) {
      ++m_firstOpenRow;
    }
  }

  [[nodiscard]] int firstOpenRow() const { return m_firstOpenRow; }

 private:
  [[nodiscard]] int rowCount() const {
    return static_cast<int>(m_cells.size() / static_cast<std::size_t>(m_columns));
  }
  [[nodiscard]] std::size_t index(int row, int column) const {
    return static_cast<std::size_t>(row) * static_cast<std::size_t>(m_columns) +
           static_cast<std::size_t>(column);
  }
  [[nodiscard]] bool isRowFull(int row) const {
    for (int c = 0; c < m_columns; ++c) {
      if (m_cells[index(row, c)] == 0) {
        return false;
      }
    }
    return true;
  }

  int m_columns;
  int m_firstOpenRow = 0;
  std::vector<char> m_cells;
};

}  // namespace

WidgetItem::Cells GridPacker::footprint(const Item& item) {
  if (const WidgetItem* widget = item.widget()) {
    return WidgetItem::cells(widget->size());
  }
  return {1, 1};
}

GridPacker::Packing GridPacker::pack(std::span<const Item> items, int columns) {
  Packing packing;
  if (items.empty()) {
    return packing;
  }
  const int width = std::max(columns, 1);
  Occupancy grid(width);
  packing.slots.reserve(items.size());
  for (const Item& item : items) {
    const WidgetItem::Cells cells = footprint(item);
    // An extra-large widget of 8 columns becomes 4 wide on a 4-column grid. Unclamped, it would
    // fit at no column and the row loop would never end.
    const int w = std::min(cells.columns, width);
    const int h = cells.rows;
    // A row below everything occupied is always free, so the scan always ends.
    for (int row = grid.firstOpenRow();; ++row) {
      int found = -1;
      for (int column = 0; column + w <= width; ++column) {
        // On 4 columns, a small widget, an app, a medium widget and another app land at column 0
        // row 0, column 2 row 0, column 0 row 2 and column 3 row 0, using 4 rows.
        if (grid.isFree(row, column, w, h)) {
          found = column;
          break;
        }
      }
      if (found >= 0) {
        grid.occupy(row, found, w, h);
        packing.slots.push_back(GridSlot{found, row, w, h});
        // A later item can fill a hole above an earlier one, so the largest bottom edge counts,
        // not the last.
        packing.rowsUsed = std::max(packing.rowsUsed, row + h);
        break;
      }
    }
  }
  return packing;
}

int GridPacker::cellsUsed(std::span<const Item> items, int columns) {
  const int width = std::max(columns, 1);
  int cells = 0;
  for (const Item& item : items) {
    const WidgetItem::Cells footprintCells = footprint(item);
    // Holes left by packing are not included, so this can be less than the rows used times the
    // columns.
    cells += std::min(footprintCells.columns, width) * footprintCells.rows;
  }
  return cells;
}

bool GridPacker::isOverfull(std::span<const Item> items, const GridMetrics& grid) {
  if (grid.widgetSizesKnown()) {
    return pack(items, grid.columns()).rowsUsed > grid.rows();
  }
  const bool hasWidget = std::any_of(items.begin(), items.end(),
                                     [](const Item& item) { return item.widget() != nullptr; });
  if (hasWidget) {
    return false;
  }
  // A full page is not overfull: 4 columns by 6 rows take 24 items, and the 25th is too many. The
  // product is computed in 64 bits.
  return static_cast<std::int64_t>(items.size()) >
         static_cast<std::int64_t>(grid.columns()) * grid.rows();
}

}  // namespace velloray::core
