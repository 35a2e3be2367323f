#include "VellorayApp/images/WallpaperImage.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <algorithm>
#include <array>

namespace velloray::app {

namespace {

QColor qColor(const Wallpaper::Color& color, double alpha = 1) {
  return QColor::fromRgbF(static_cast<float>(color.red), static_cast<float>(color.green),
                          static_cast<float>(color.blue), static_cast<float>(alpha));
}

// Stacked translucent rounded rectangles, a little wider and lower each, stand in for a blur.
void drawShadow(QPainter& painter, const QRectF& screen) {
  painter.setPen(Qt::NoPen);
  for (int ring = 0; ring < 4; ++ring) {
    const QRectF area(screen.x() - ring * 3, screen.y() + 10 - ring * 2, screen.width() + ring * 6,
                      screen.height() + ring * 4);
    painter.setBrush(QColor::fromRgbF(0, 0, 0, static_cast<float>(0.07 - ring * 0.015)));
    const double radius = kWallpaperCornerRadius + ring * 3;
    painter.drawRoundedRect(area, radius, radius);
  }
}

// Light that fades from the middle outwards, as a blurred blob of white would.
void drawLightShape(QPainter& painter, QPointF centre, double radius) {
  QRadialGradient light(centre, radius);
  light.setColorAt(0, QColor::fromRgbF(1, 1, 1, 0.2F));
  light.setColorAt(0.45, QColor::fromRgbF(1, 1, 1, 0.12F));
  light.setColorAt(1, QColor::fromRgbF(1, 1, 1, 0));
  painter.setBrush(light);
  painter.drawEllipse(centre, radius, radius);
}

}  // namespace

QImage wallpaperImage(const Wallpaper::Palette& palette, QSize page) {
  page = page.expandedTo(QSize(1, 1));
  const QSize whole = page.grownBy(kWallpaperShadowMargins);
  QImage image(whole, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF screen(QPointF(kWallpaperShadowMargins.left(), kWallpaperShadowMargins.top()),
                      QSizeF(page));
  drawShadow(painter, screen);

  QPainterPath rounded;
  rounded.addRoundedRect(screen, kWallpaperCornerRadius, kWallpaperCornerRadius);
  // The shadow stays under the screen only: the screen replaces what is below it.
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  QLinearGradient down(screen.topLeft(), screen.bottomLeft());
  down.setColorAt(0, qColor(palette[0]));
  down.setColorAt(0.5, qColor(palette[1]));
  down.setColorAt(1, qColor(palette[2]));
  painter.fillPath(rounded, down);
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);

  painter.setClipPath(rounded);
  // The palette's diagonal: a second gradient across, blended over the first.
  QLinearGradient across(screen.topLeft(), screen.topRight());
  across.setColorAt(0, qColor(palette[0], 0.55));
  across.setColorAt(1, qColor(palette[2], 0));
  painter.fillRect(screen, across);

  painter.setPen(Qt::NoPen);
  struct Shape {
    double x, y, radius;  // fractions of the page's width and height; radius of its width
  };
  constexpr std::array<Shape, 3> shapes{{{0.2, 0.18, 0.55}, {0.85, 0.62, 0.5}, {0.35, 0.95, 0.4}}};
  for (const Shape& shape : shapes) {
    drawLightShape(painter,
                   screen.topLeft() + QPointF(screen.width() * shape.x, screen.height() * shape.y),
                   screen.width() * shape.radius);
  }
  return image;
}

WallpaperImageProvider::WallpaperImageProvider()
    : QQuickImageProvider(QQuickImageProvider::Image) {}

QImage WallpaperImageProvider::requestImage(const QString& id, QSize* size,
                                            const QSize& requestedSize) {
  const std::optional<int> index = ImageAddress::parseWallpaper(id);
  const auto& palettes = Wallpaper::all;
  const Wallpaper::Palette& palette = palettes.at(
      index && *index < static_cast<int>(palettes.size()) ? static_cast<std::size_t>(*index) : 0);
  // Without a size there is nothing sensible to draw at; a phone's points are the fallback.
  const QSize page = requestedSize.isValid() && !requestedSize.isEmpty()
                         ? requestedSize.boundedTo(QSize(4096, 4096))
                         : QSize(390, 844);
  QImage image = wallpaperImage(palette, page);
  if (size != nullptr) {
    *size = image.size();
  }
  return image;
}

}  // namespace velloray::app
