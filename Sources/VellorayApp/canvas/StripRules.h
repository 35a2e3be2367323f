// The page strip's own rules: how fast it scrolls by itself while a drag nears one of its ends.
// Pure functions of plain values; CanvasRules hands them to the views.
#pragma once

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

}  // namespace velloray::app::strip
