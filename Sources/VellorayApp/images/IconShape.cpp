/*
 * Paints square icon images off screen with QPainter, each on a transparent premultiplied canvas
 * so the corners outside the rounded shape stay see-through. Drawn faces pick their colours and a
 * font sized to the square, then share one helper for shading and text, while an existing picture
 * is painted through a clip path instead. A side of zero or less gives a null image, and all
 * shapes take their radius from one ratio, so their corners match.
 */
#include "VellorayApp/images/IconShape.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace velloray::app {

namespace {

constexpr double kCornerRatio = 0.225;

// A transparent `side` square with the rounded square filled from `top` to `bottom`, and
// `text` in `font` and `color` in its centre.
QImage shadedSquare(int side, const QColor& top, const QColor& bottom, const QString& text,
                    const QFont& font, const QColor& color) {
  QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds uninitialised pixels, so without this fill the corners would show garbage.
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
  QLinearGradient shade(0, 0, 0, side);
  shade.setColorAt(0, top);
  shade.setColorAt(1, bottom);
  painter.setPen(Qt::NoPen);
  painter.setBrush(shade);
  const QRectF square(0, 0, side, side);
  painter.drawRoundedRect(square, kCornerRatio * side, kCornerRatio * side);
  if (!text.isEmpty()) {
    painter.setFont(font);
    // The square was drawn with no pen to avoid an outline, but text needs one to be visible.
    painter.setPen(color);
    painter.drawText(square, Qt::AlignCenter, text);
  }
  painter.end();
  return image;
}

}  // namespace

QImage roundedIcon(const QImage& icon, const QString& identifier, int side) {
  if (icon.isNull() || side <= 0) {
    return {};
  }
  QImage shaped(side, side, QImage::Format_ARGB32_Premultiplied);
  shaped.fill(Qt::transparent);
  QPainter painter(&shaped);
  painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
  QPainterPath clip;
  clip.addRoundedRect(QRectF(0, 0, side, side), kCornerRatio * side, kCornerRatio * side);
  painter.setClipPath(clip);
  const double scale = identifier.startsWith(u"mac:") ? 1.22 : 1.0;
  const double drawn = side * scale;
  // Negative when enlarged: for side 120, drawn is 146.4 and offset -13.2, so the clip cuts 13.2
  // pixels off each edge.
  const double offset = (side - drawn) / 2;
  painter.drawImage(QRectF(offset, offset, drawn, drawn), icon);
  painter.end();
  return shaped;
}

QImage artIcon(double hue, const QString& glyph, const QString& glyphFont, int side) {
  if (side <= 0) {
    return {};
  }
  QFont font(glyphFont);
  // Truncates, so side 120 gives 55; side 2 would give 0, which QFont rejects, hence the minimum
  // of 1.
  font.setPixelSize(std::max(1, static_cast<int>(0.46 * side)));
  return shadedSquare(side, QColor::fromHsvF(static_cast<float>(hue), 0.55F, 1.0F),
                      QColor::fromHsvF(static_cast<float>(hue), 0.85F, 0.82F), glyph, font,
                      Qt::white);
}

QImage placeholderIcon(const QString& letter, int side) {
  if (side <= 0) {
    return {};
  }
  QFont font;
  font.setPixelSize(std::max(1, static_cast<int>(0.45 * side)));
  font.setBold(true);
  return shadedSquare(side, QColor::fromRgbF(1, 1, 1, 0.55F), QColor::fromRgbF(1, 1, 1, 0.30F),
                      letter, font, QColor::fromRgbF(1, 1, 1, 0.9F));
}

}  // namespace velloray::app
