#include "VellorayApp/canvas/StripRules.h"

#include <algorithm>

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
  const double depth = 1 - distance / zone;
  const double speed = kSlowestEdgeSpeed + (kFastestEdgeSpeed - kSlowestEdgeSpeed) * depth * depth;
  return fromLeft < fromRight ? -speed : speed;
}

}  // namespace velloray::app::strip
