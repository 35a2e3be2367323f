// Where things stand on a home-screen page drawn in the window: the cells of the device's grid
// scaled to the page's size, the drop target under a point, the insertion marker, the marquee's
// hits and the wallpaper. Plain values and pure functions; the page views bind to them through
// PageCanvas.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "VellorayCore/Device.h"
#include "VellorayCore/GridPacker.h"
#include "VellorayCore/HomeLayout.h"
#include "VellorayCore/Uuid.h"

namespace velloray::app {

struct CanvasPoint {
  double x = 0;
  double y = 0;
  friend bool operator==(const CanvasPoint&, const CanvasPoint&) = default;
};

struct CanvasRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;

  [[nodiscard]] double right() const { return x + width; }
  [[nodiscard]] double bottom() const { return y + height; }
  [[nodiscard]] double midX() const { return x + width * 0.5; }
  // Edges included, so a point on the border between two cells belongs to both and the first
  // slot in item order takes it.
  [[nodiscard]] bool contains(CanvasPoint point) const;
  // Overlap with a positive area, or a degenerate marquee (a line) crossing the inside.
  [[nodiscard]] bool intersects(const CanvasRect& other) const;
  [[nodiscard]] CanvasRect insetBy(double dx, double dy) const;
  // The rectangle spanned by two corners, in any order.
  static CanvasRect spanning(CanvasPoint a, CanvasPoint b);
  friend bool operator==(const CanvasRect&, const CanvasRect&) = default;
};

// The layout of one page: its size in points, the grid's columns, the rows it is laid out with
// and the slots of its items, in item order.
struct PageGeometry {
  double width = 390;
  double height = 844;
  int columns = 4;
  int rows = 6;
  std::vector<core::GridSlot> slots;

  // Packs `items` on a grid of `columns`; the rows are the larger of `gridRows` and the rows the
  // items need, so a page holding more than fits shrinks its cells instead of overflowing.
  static PageGeometry make(std::span<const core::Item> items, int columns, int gridRows,
                           double width, double height);

  [[nodiscard]] double sideInset() const { return 0.06 * width; }
  [[nodiscard]] double usableWidth() const { return width - 2 * sideInset(); }
  [[nodiscard]] double cellWidth() const;
  [[nodiscard]] double topInset() const { return 0.055 * height; }
  [[nodiscard]] double bottomInset() const { return 0.045 * height; }
  [[nodiscard]] double cellHeight() const;
  [[nodiscard]] CanvasRect frame(const core::GridSlot& slot) const;
  // The icon of a cell: fits under the cell's 13-point label line and 8-point gap, and in 74% of
  // its width; never below 12 points.
  [[nodiscard]] double iconSize() const;
  // The label under a cell's icon, in points: a fifth of the icon, never below 8 (the item views
  // draw every label by this rule).
  [[nodiscard]] double labelSize() const { return labelSizeFor(iconSize()); }
  [[nodiscard]] static double labelSizeFor(double iconSize);
  // From a cell's top to its icon's top, centring the icon-and-label block in the cell.
  [[nodiscard]] double blockTop() const;
};

// A place on a page: before an item, onto an item, or (neither) at the page's end.
struct PagePlace {
  std::optional<core::Uuid> before;
  std::optional<core::Uuid> onto;
  friend bool operator==(const PagePlace&, const PagePlace&) = default;
};

// Whether the items being dragged may be dropped onto this item (make or fill a folder).
using CanDropOnto = std::function<bool(const core::Item&)>;

// The drop target under `point` (page coordinates) for a page holding `items` laid out by
// `geometry`.
[[nodiscard]] PagePlace dropPlace(const PageGeometry& geometry, std::span<const core::Item> items,
                                  CanvasPoint point, const CanDropOnto& canDropOnto);

// Where the insertion marker's centre stands for `place` (which must have no "onto" item); none
// when the "before" item is not on the page.
[[nodiscard]] std::optional<CanvasPoint> markerPosition(const PageGeometry& geometry,
                                                        std::span<const core::Item> items,
                                                        const PagePlace& place);

// The ids of the items whose frames, inset by 15% of a cell on every side, meet `marquee`.
[[nodiscard]] std::vector<core::Uuid> marqueeHits(const PageGeometry& geometry,
                                                  std::span<const core::Item> items,
                                                  const CanvasRect& marquee);

// The selection after a marquee step: the hits alone, or (extending, with Shift or Command
// held) the selection so far followed by the hits it did not hold yet.
[[nodiscard]] std::vector<core::Uuid> marqueeSelection(std::span<const core::Uuid> selection,
                                                       std::span<const core::Uuid> hits,
                                                       bool extend);

// The status a page's header shows: "Too full" (drawn as a warning) when the page holds more than
// the grid takes; else the cells used of the page's spots when widget sizes can be trusted or the
// page has no widget; else only how many items it holds.
struct PageStatus {
  std::string text;
  bool tooFull = false;
  friend bool operator==(const PageStatus&, const PageStatus&) = default;
};
[[nodiscard]] PageStatus pageStatus(std::span<const core::Item> page,
                                    const core::GridMetrics& grid);

// The pages' wallpaper: four fixed palettes of three sRGB colours, chosen from a device's UDID.
struct Wallpaper {
  struct Color {
    double red = 0;
    double green = 0;
    double blue = 0;
    friend bool operator==(const Color&, const Color&) = default;
  };
  using Palette = std::array<Color, 3>;
  static const std::array<Palette, 4> all;

  // The sum of the text's Unicode scalars, kept modulo 9973, modulo the number of palettes.
  [[nodiscard]] static int paletteIndex(std::u32string_view scalars);
  [[nodiscard]] static const Palette& colors(std::u32string_view scalars);
};

}  // namespace velloray::app
