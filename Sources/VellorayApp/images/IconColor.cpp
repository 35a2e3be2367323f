/*
 * Reduces an icon to one colour in two steps: key() scales and paints the image into a small pixel
 * buffer, and keyOfPixels() sums over those bytes and averages them. The second step needs no
 * QImage, so it also works on bare bytes.
 */
#include "VellorayApp/images/IconColor.h"

#include <QPainter>
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace velloray::app {

namespace {

struct Hsb {
  double hue = 0;  // 0…1
  double saturation = 0;
  double brightness = 0;
};

// Expects channels from 0 to 1. For (1, 0, 0.5), red is largest and sixths is -0.5, so the hue of
// about -0.083 wraps to 0.917.
Hsb hsbOf(double red, double green, double blue) {
  const double max = std::max({red, green, blue});
  const double min = std::min({red, green, blue});
  const double delta = max - min;
  Hsb result;
  result.brightness = max;
  result.saturation = max > 0 ? delta / max : 0;
  if (delta <= 0) {
    return result;  // a grey has no hue; 0 by convention
  }
  double sixths = 0;
  if (max == red) {
    sixths = (green - blue) / delta;
  } else if (max == green) {
    sixths = 2 + (blue - red) / delta;
  } else {
    sixths = 4 + (red - green) / delta;
  }
  result.hue = sixths / 6;
  if (result.hue < 0) {
    result.hue += 1;
  }
  return result;
}

}  // namespace

std::optional<core::ColorKey> IconColor::keyOfPixels(std::span<const std::uint8_t> rgba) {
  double weights = 0;
  double saturations = 0;
  double brightnesses = 0;
  double x = 0;
  double y = 0;
  int counted = 0;
  for (std::size_t at = 0; at + 3 < rgba.size(); at += 4) {
    // Alpha 127 is skipped and 128 counts.
    if (rgba[at + 3] / 255.0 <= 0.5) {
      continue;
    }
    const Hsb pixel = hsbOf(rgba[at] / 255.0, rgba[at + 1] / 255.0, rgba[at + 2] / 255.0);
    const double weight = pixel.saturation * pixel.brightness;
    const double angle = 2 * std::numbers::pi * pixel.hue;
    weights += weight;
    saturations += pixel.saturation;
    brightnesses += pixel.brightness;
    // Hues are summed as vectors because they wrap: equal weights at 0.95 and 0.05 give a hue near
    // 0, where a plain mean would give 0.5.
    x += weight * std::cos(angle);
    y += weight * std::sin(angle);
    ++counted;
  }
  if (counted == 0) {
    return std::nullopt;
  }
  core::ColorKey key;
  key.hue = std::atan2(y, x) / (2 * std::numbers::pi);
  if (key.hue < 0) {
    key.hue += 1;
  }
  if (key.hue >= 1) {
    key.hue = 0;  // a hue just below 0 can round up to a whole turn
  }
  // With every pixel at saturation 0.1, brightness 0.5 averages 0.05 and gives 0, while brightness
  // 1 averages 0.1 and is raised to 0.2.
  key.saturation = weights / counted < 0.08 ? 0 : std::max(saturations / counted, 0.2);
  key.brightness = brightnesses / counted;
  return key;
}

std::optional<core::ColorKey> IconColor::key(const QImage& image) {
  if (image.isNull()) {
    return std::nullopt;
  }
  std::array<std::uint8_t, kBytesPerRow * kSide> pixels{};
  // The image wraps the array without copying, so painting fills pixels directly.
  QImage bitmap(pixels.data(), kSide, kSide, kBytesPerRow, QImage::Format_RGBA8888);
  if (bitmap.isNull()) {
    return std::nullopt;
  }
  {
    // Shrinking to the bitmap first averages whole areas of the icon; drawing a large icon
    // straight into 20 × 20 would sample single pixels and could miss thin details.
    const QImage shrunk =
        image.scaled(kSide, kSide, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // The inner scope ends the painter before the pixels are read.
    QPainter painter(&bitmap);
    if (!painter.isActive()) {
      return std::nullopt;
    }
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.setOpacity(1.0);
    painter.drawImage(QRect(0, 0, kSide, kSide), shrunk);
  }
  return keyOfPixels(pixels);
}

}  // namespace velloray::app
