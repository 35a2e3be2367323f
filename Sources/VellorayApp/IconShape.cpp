/*
 * Paints an icon into a transparent square through a rounded clip, so the corners stay
 * see-through.
 */
#include "VellorayApp/IconShape.h"

#include <QPainter>
#include <QPainterPath>

namespace velloray::app {

QImage roundedIcon(const QImage& icon, const QString& identifier, int side) {
  if (icon.isNull() || side <= 0) {
    return {};
  }
  QImage shaped(side, side, QImage::Format_ARGB32_Premultiplied);
  shaped.fill(Qt::transparent);
  QPainter painter(&shaped);
  painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
  QPainterPath clip;
  clip.addRoundedRect(QRectF(0, 0, side, side), 0.225 * side, 0.225 * side);
  painter.setClipPath(clip);
  const double scale = identifier.startsWith(u"mac:") ? 1.22 : 1.0;
  const double drawn = side * scale;
  // Negative when enlarged: side 100 draws 122 wide from -11, and the clip cuts 11 off each edge.
  const double offset = (side - drawn) / 2;
  painter.drawImage(QRectF(offset, offset, drawn, drawn), icon);
  // Painting has to end before the image is handed out.
  painter.end();
  return shaped;
}

}  // namespace velloray::app
