// The page strip's own rules: how fast it scrolls by itself while a drag nears one of its ends,
// its zoom steps, and the size of its pages. Pure functions of plain values; CanvasRules hands
// them to the views.
#pragma once

#include <array>

#include "VellorayCore/Device.h"

namespace velloray::app::strip {

// Within this distance of the strip's left or right end a drag scrolls it; in a strip narrower
// than four of them, within a quarter of its width.
inline constexpr double kEdgeZone = 64;
// Points per second at the zone's inner edge and at the strip's end.
inline constexpr double kSlowestEdgeSpeed = 90;
inline constexpr double kFastestEdgeSpeed = 1500;

// The speed, in points per second (negative toward the first page), at which the strip scrolls
// by itself while a drag stands at (x, y) in a strip of `width` × `height`: none outside the
// strip or farther from both ends than the zone; in the zone from the slowest speed at its inner
// edge to the fastest at the end, quickening with the square of the depth, so that a hand can
// hold a slow pace near the inner edge and a glance at the end crosses many pages.
[[nodiscard]] double edgeScrollSpeed(double x, double y, double width, double height);

// The zoom steps, in percent of the default page size.
inline constexpr std::array<int, 11> kZoomSteps = {50,  67,  75,  80,  90, 100,
                                                   110, 125, 150, 175, 200};
inline constexpr int kDefaultZoom = 100;

// `steps` zoom steps on from `percent`, toward larger pages (`steps` > 0) or smaller ones (< 0);
// the range's ends stay. From a value between steps, the first step is the next step that way;
// no steps give the nearest step.
[[nodiscard]] int zoomStep(int percent, int steps);
// A remembered zoom as the strip uses it: the nearest step, the default for anything outside
// the steps' range.
[[nodiscard]] int knownZoom(int percent);

// Labels of at least this many points read without effort at a desktop's viewing distance.
inline constexpr double kReadableLabelSize = 11;

struct PageSize {
  double width = 0;
  double height = 0;
  friend bool operator==(const PageSize&, const PageSize&) = default;
};

// The height a page of `columns` × `rows` cells with the screen's aspect ratio (width / height)
// needs for its labels to reach `labelSize` (PageGeometry's cells and label rule).
[[nodiscard]] double pageHeightForLabels(int columns, int rows, double aspect, double labelSize);

// A page's size at `zoom` percent for a strip `availableHeight` high (headers and the scroll bar
// included). At 100 % an iPhone's page fits the strip's height (at least 300 high); an iPad's
// narrow cells would make its labels unreadable at that height, so its page is at least as high
// as readable labels need, and the strip scrolls up and down. The screen's aspect ratio is the
// device's (390 × 844 when not reported).
[[nodiscard]] PageSize pageSize(double availableHeight, const core::GridMetrics& metrics, bool pad,
                                int zoom);

}  // namespace velloray::app::strip
