// The colour key of an icon: one hue, saturation and brightness that stand for the whole image,
// for the colour arrangement and the agents' colour names.
//
// The image is drawn into a 20 × 20 RGBA bitmap and each pixel that is more than half opaque
// counts: the hue is the circular mean of the pixel hues weighted by how colourful each pixel
// is (saturation × brightness), so a few grey or black pixels do not pull it; an icon that is
// essentially grey or dark gets saturation 0, any other at least 0.2.
//
// The bitmap holds straight (not premultiplied) alpha: a pixel's colour is then its own, so a
// translucent but bright area reads as bright, and opacity only decides whether a pixel counts.
#pragma once

#include <QImage>
#include <cstdint>
#include <optional>
#include <span>

#include "VellorayCore/Arrange.h"

namespace velloray::app {

class IconColor {
 public:
  static constexpr int kSide = 20;
  static constexpr int kBytesPerRow = kSide * 4;

  // None when the image is null, cannot be drawn, or has no pixel above half opacity.
  [[nodiscard]] static std::optional<core::ColorKey> key(const QImage& image);

  // The per-pixel rule on bytes r, g, b, a (straight alpha), four per pixel.
  [[nodiscard]] static std::optional<core::ColorKey> keyOfPixels(
      std::span<const std::uint8_t> rgba);
};

}  // namespace velloray::app
