/*
 * Computes how the page strip behaves: how fast it scrolls during a drag, which zoom it uses and
 * how large its pages are. Each function works only from its arguments and the header's constants,
 * so calls need no order. pageSize ties the rules together, taking its zoom through knownZoom and,
 * for an iPad, a minimum height through pageHeightForLabels, which probes PageGeometry.
 */
#include "VellorayApp/canvas/StripRules.h"

#include <algorithm>
#include <cmath>

#include "VellorayApp/canvas/PageGeometry.h"

namespace velloray::app::strip {

double edgeScrollSpeed(double x, double y, double width, double height) {
  if (width <= 0 || x < 0 || x > width || y < 0 || y > height) {
    return 0;
  }
  const double zone = std::min(kEdgeZone, width / 4);
  const double fromLeft = x;
  const double fromRight = width - x;
  const double distance = std::min(fromLeft, fromRight);
  if (zone <= 0 || distance >= zone) {
    return 0;
  }
  // At x = 32 in a strip 800 wide the depth is 0.5, so the speed is 90 + 1410 * 0.25 = 442.5,
  // returned negative.
  const double depth = 1 - distance / zone;
  const double speed = kSlowestEdgeSpeed + (kFastestEdgeSpeed - kSlowestEdgeSpeed) * depth * depth;
  return fromLeft < fromRight ? -speed : speed;
}

int zoomStep(int percent, int steps) {
  if (steps == 0) {
    return knownZoom(percent);
  }
  for (; steps > 0; --steps) {
    // upper_bound skips a step equal to percent, so 100 moves to 110, as does 105.
    const auto next = std::upper_bound(kZoomSteps.begin(), kZoomSteps.end(), percent);
    percent = next != kZoomSteps.end() ? *next : kZoomSteps.back();
  }
  for (; steps < 0; ++steps) {
    // lower_bound stops at the first step not below percent, so its predecessor is strictly
    // smaller: both 100 and 95 go to 90.
    const auto next = std::lower_bound(kZoomSteps.begin(), kZoomSteps.end(), percent);
    percent = next != kZoomSteps.begin() ? *(next - 1) : kZoomSteps.front();
  }
  return percent;
}

int knownZoom(int percent) {
  if (percent < kZoomSteps.front() || percent > kZoomSteps.back()) {
    return kDefaultZoom;
  }
  // On a tie min_element keeps the first, so 105 becomes 100.
  return *std::min_element(kZoomSteps.begin(), kZoomSteps.end(), [percent](int a, int b) {
    return std::abs(a - percent) < std::abs(b - percent);
  });
}

double pageHeightForLabels(int columns, int rows, double aspect, double labelSize) {
  // Probed rather than solved, so the answer follows PageGeometry's cells and label rule as they
  // are: the label size grows with the height, and halving finds where it reaches the goal.
  const auto labelAt = [&](double height) {
    PageGeometry geometry;
    geometry.width = height * aspect;
    geometry.height = height;
    geometry.columns = std::max(columns, 1);
    geometry.rows = std::max(rows, 1);
    return geometry.labelSize();
  };
  double low = 0;
  double high = 256;
  // The cap ends the doubling even when no height reaches the goal.
  while (labelAt(high) < labelSize && high < 1e6) {
    high *= 2;
  }
  for (int i = 0; i < 40; ++i) {
    const double middle = (low + high) / 2;
    (labelAt(middle) < labelSize ? low : high) = middle;
  }
  return std::ceil(high);
}

PageSize pageSize(double availableHeight, const core::GridMetrics& metrics, bool pad, int zoom) {
  const double screenWidth = metrics.screenWidth().value_or(390);
  const double screenHeight = metrics.screenHeight().value_or(844);
  const double aspect =
      screenWidth > 0 && screenHeight > 0 ? screenWidth / screenHeight : 390.0 / 844.0;
  double height = std::max(availableHeight - 44, 300.0);
  if (pad) {
    height = std::max(
        height, pageHeightForLabels(metrics.columns(), metrics.rows(), aspect, kReadableLabelSize));
  }
  // Zoom scales after both minimums, so at 50 % the 300 floor gives a page 150 high.
  height *= knownZoom(zoom) / 100.0;
  return {height * aspect, height};
}

}  // namespace velloray::app::strip
