// The pages' wallpaper as one prepared picture: the palette's gradients, the soft light shapes,
// the rounded screen corners and the page's shadow. The software renderer (screenshots, many
// Linux machines) draws blurs and large translucent shapes slowly or not at all; a picture made
// once is shared by every page and drawn as a plain image, also while something is dragged.
#pragma once

#include <QImage>
#include <QMargins>
#include <QQuickImageProvider>

#include "VellorayApp/canvas/PageGeometry.h"
#include "VellorayApp/images/ImageAddress.h"

namespace velloray::app {

// How far the shadow reaches past the page on each side: the picture is the page grown by these.
inline constexpr QMargins kWallpaperShadowMargins{9, 0, 9, 16};
inline constexpr double kWallpaperCornerRadius = 28;

// The wallpaper of a `page`-sized screen in `palette`, with its shadow around it (premultiplied
// ARGB; transparent outside the rounded screen and the shadow).
[[nodiscard]] QImage wallpaperImage(const Wallpaper::Palette& palette, QSize page);

// "image://wallpaper/<palette index>" with the page's size as the requested size.
class WallpaperImageProvider : public QQuickImageProvider {
 public:
  static inline const QString kName = ImageAddress::kWallpaperProvider;

  WallpaperImageProvider();

  QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;
};

}  // namespace velloray::app
