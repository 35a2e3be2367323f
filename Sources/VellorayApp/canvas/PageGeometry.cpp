/*
 * Computes where a page's items stand and what a point or a marquee means there, in page
 * coordinates and without touching the model. PageGeometry::make packs the items into grid slots,
 * and the other functions turn those slots into frames, drop places, marker positions and hits.
 * Items and slots are matched by index, so both must come from the same page state; loops stop at
 * the shorter of the two. The status text and the wallpaper palette choice stand apart from this
 * geometry.
 */
#include "VellorayApp/canvas/PageGeometry.h"

#include <algorithm>
#include <cmath>

namespace velloray::app {

using core::GridSlot;
using core::Item;
using core::Uuid;

// All four edges count as inside, so a point on the border of two cells lies in both, and
// dropPlace settles it by taking the earlier item.
bool CanvasRect::contains(CanvasPoint point) const {
  return point.x >= x && point.x <= right() && point.y >= y && point.y <= bottom();
}

// Sharing part of an edge counts, sharing just a corner does not. For 0 to 10 both ways, another
// rectangle starting at x 10 with y from 2 to 5 meets it (10 <= 10, 2 < 5), while one starting at
// (10, 10) does so only if its width and height are both 0.
bool CanvasRect::intersects(const CanvasRect& other) const {
  const double left = std::max(x, other.x);
  const double top = std::max(y, other.y);
  const double rightEdge = std::min(right(), other.right());
  const double bottomEdge = std::min(bottom(), other.bottom());
  // A marquee of zero width or height still sweeps over what it crosses.
  return left <= rightEdge && top <= bottomEdge &&
         (left < rightEdge || top < bottomEdge || (other.width == 0 && other.height == 0));
}

CanvasRect CanvasRect::insetBy(double dx, double dy) const {
  return {x + dx, y + dy, width - 2 * dx, height - 2 * dy};
}

// The corners may come in any order: (50, 80) and (20, 10) give x 20, y 10, width 30, height 70,
// so a marquee can be drawn in all directions.
CanvasRect CanvasRect::spanning(CanvasPoint a, CanvasPoint b) {
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::abs(a.x - b.x), std::abs(a.y - b.y)};
}

PageGeometry PageGeometry::make(std::span<const Item> items, int columns, int gridRows,
                                double width, double height) {
  auto packing = core::GridPacker::pack(items, columns);
  PageGeometry geometry;
  geometry.width = width;
  geometry.height = height;
  geometry.columns = std::max(columns, 1);
  // Items that need more rows than the grid has make the cells lower instead of running off the
  // page: 6 grid rows with 8 used give 8. The minimum of 1 keeps the cell height from dividing by
  // zero.
  geometry.rows = std::max({gridRows, packing.rowsUsed, 1});
  geometry.slots = std::move(packing.slots);
  return geometry;
}

double PageGeometry::cellWidth() const { return usableWidth() / std::max(columns, 1); }

double PageGeometry::cellHeight() const {
  return (height - topInset() - bottomInset()) / std::max(rows, 1);
}

CanvasRect PageGeometry::frame(const GridSlot& slot) const {
  return {sideInset() + cellWidth() * slot.column, topInset() + cellHeight() * slot.row,
          cellWidth() * slot.columnSpan, cellHeight() * slot.rowSpan};
}

// A cell 80 wide and 100 high gives min(79, 59.2) = 59.2. The 13 taken off here also appears in
// blockTop, which then yields (100 - 59.2 - 13) / 2 = 13.9, so the two must change together.
double PageGeometry::iconSize() const {
  return std::max(std::min(cellHeight() - 13 - 8, cellWidth() * 0.74), 12.0);
}

double PageGeometry::labelSizeFor(double iconSize) { return std::max(0.2 * iconSize, 8.0); }

double PageGeometry::blockTop() const { return (cellHeight() - iconSize() - 13) * 0.5; }

// An empty result means the end of the page; otherwise either before or onto is set, not both.
PagePlace dropPlace(const PageGeometry& geometry, std::span<const Item> items, CanvasPoint point,
                    const CanDropOnto& canDropOnto) {
  const std::size_t count = std::min(items.size(), geometry.slots.size());
  for (std::size_t i = 0; i < count; ++i) {
    const CanvasRect frame = geometry.frame(geometry.slots[i]);
    if (!frame.contains(point)) {
      continue;
    }
    // Leaves the middle 46% of the width and 60% of the height for dropping onto an item. In a
    // frame from 0 to 100, x from 27 to 73 qualifies; when the item refuses, the halves below
    // decide, with x under 50 meaning in front of it.
    const CanvasRect centre = frame.insetBy(frame.width * 0.27, frame.height * 0.2);
    if (centre.contains(point) && canDropOnto && canDropOnto(items[i])) {
      return {std::nullopt, items[i].id()};
    }
    if (point.x < frame.midX()) {
      return {items[i].id(), std::nullopt};
    }
    if (i + 1 < items.size()) {
      return {items[i + 1].id(), std::nullopt};
    }
    return {};
  }
  // Outside every slot: in front of the first item further along the grid's reading order.
  const auto row = static_cast<int>((point.y - geometry.topInset()) / geometry.cellHeight());
  const auto column = static_cast<int>((point.x - geometry.sideInset()) / geometry.cellWidth());
  for (std::size_t i = 0; i < count; ++i) {
    const GridSlot& slot = geometry.slots[i];
    if (slot.row > row || (slot.row == row && slot.column > column)) {
      return {items[i].id(), std::nullopt};
    }
  }
  return {};
}

// Looks at before alone; place.onto is not considered, so callers leave such places out. An id
// that is no longer on the page gives no marker, while an empty before puts it behind the last
// item, or in the first cell of an empty page.
std::optional<CanvasPoint> markerPosition(const PageGeometry& geometry, std::span<const Item> items,
                                          const PagePlace& place) {
  const double iconMiddle = geometry.blockTop() + geometry.iconSize() / 2;
  const std::size_t count = std::min(items.size(), geometry.slots.size());
  if (place.before) {
    for (std::size_t i = 0; i < count; ++i) {
      if (items[i].id() == *place.before) {
        const GridSlot& slot = geometry.slots[i];
        return CanvasPoint{geometry.sideInset() + geometry.cellWidth() * slot.column + 1,
                           geometry.topInset() + geometry.cellHeight() * slot.row + iconMiddle};
      }
    }
    return std::nullopt;
  }
  if (count == 0) {
    return CanvasPoint{geometry.sideInset() + 1, geometry.topInset() + iconMiddle};
  }
  const CanvasRect last = geometry.frame(geometry.slots[count - 1]);
  // Kept within the side inset at the right. The height follows the last item's top row, even if
  // that item spans several rows.
  return CanvasPoint{std::min(geometry.width - geometry.sideInset(), last.right() - 1),
                     last.y + iconMiddle};
}

std::vector<Uuid> marqueeHits(const PageGeometry& geometry, std::span<const Item> items,
                              const CanvasRect& marquee) {
  std::vector<Uuid> hits;
  const std::size_t count = std::min(items.size(), geometry.slots.size());
  // The inset on each side means a marquee has to reach past the outer 15% of a cell before it
  // takes the item.
  const double dx = 0.15 * geometry.cellWidth();
  const double dy = 0.15 * geometry.cellHeight();
  for (std::size_t i = 0; i < count; ++i) {
    if (geometry.frame(geometry.slots[i]).insetBy(dx, dy).intersects(marquee)) {
      hits.push_back(items[i].id());
    }
  }
  return hits;
}

// Keeps the first occurrence and its order: selection A, B with hits B, C gives A, B, C when
// extending, and B, C otherwise.
std::vector<Uuid> marqueeSelection(std::span<const Uuid> selection, std::span<const Uuid> hits,
                                   bool extend) {
  std::vector<Uuid> result;
  if (extend) {
    result.assign(selection.begin(), selection.end());
  }
  for (const Uuid& id : hits) {
    if (std::find(result.begin(), result.end(), id) == result.end()) {
      result.push_back(id);
    }
  }
  return result;
}

// Overfull is tested first and wins over the counts. Spots are counted only if the widget sizes
// are known or the page has no widget; otherwise the text falls back to the plain number of items.
PageStatus pageStatus(std::span<const Item> page, const core::GridMetrics& grid) {
  if (core::GridPacker::isOverfull(page, grid)) {
    return {"Too full", true};
  }
  const bool hasWidget = std::any_of(
      page.begin(), page.end(), [](const Item& item) { return item.kind() == Item::Kind::widget; });
  if (grid.widgetSizesKnown() || !hasWidget) {
    return {std::to_string(core::GridPacker::cellsUsed(page, grid.columns())) + " of " +
                std::to_string(grid.iconsPerPage()) + " spots",
            false};
  }
  return {std::to_string(page.size()) + " items", false};
}

const std::array<Wallpaper::Palette, 4> Wallpaper::all = {{
    {{{0.36, 0.42, 0.95}, {0.72, 0.45, 0.93}, {0.98, 0.62, 0.66}}},
    {{{0.05, 0.55, 0.62}, {0.25, 0.72, 0.62}, {0.96, 0.85, 0.52}}},
    {{{0.93, 0.42, 0.32}, {0.96, 0.62, 0.36}, {0.99, 0.84, 0.55}}},
    {{{0.16, 0.2, 0.42}, {0.38, 0.32, 0.7}, {0.2, 0.62, 0.82}}},
}};

int Wallpaper::paletteIndex(std::u32string_view scalars) {
  std::uint32_t sum = 0;
  for (const char32_t scalar : scalars) {
    // Reducing both the scalar and the sum keeps the value below 19946 before the outer remainder,
    // so it cannot overflow. "AB" gives 65 + 66 = 131, and 131 % 4 = 3. The order of the
    // characters makes no difference, and the result is a valid index into the palettes.
    sum = (sum + static_cast<std::uint32_t>(scalar) % 9973) % 9973;
  }
  return static_cast<int>(sum % all.size());
}

const Wallpaper::Palette& Wallpaper::colors(std::u32string_view scalars) {
  return all[static_cast<std::size_t>(paletteIndex(scalars))];
}

}  // namespace velloray::app
