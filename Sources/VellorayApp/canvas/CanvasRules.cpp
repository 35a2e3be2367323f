/*
 * Stateless answers for QML about the strip's sizes, zoom and wallpaper. The calls that take a
 * model read its session afresh and accept a null model, for which they fall back to defaults, so
 * a binding may run before a model is set. Most of the arithmetic is left to the strip, page
 * geometry and image helpers.
 */
#include "VellorayApp/canvas/CanvasRules.h"

#include <QHash>
#include <QTimerEvent>
#include <algorithm>

#include "VellorayApp/canvas/ItemPresentation.h"
#include "VellorayApp/canvas/StripRules.h"
#include "VellorayApp/images/ImageAddress.h"
#include "VellorayApp/images/WallpaperImage.h"
#include "VellorayApp/model/SampleData.h"

namespace velloray::app {

QSizeF CanvasRules::pageSize(AppModel* model, qreal availableHeight, int zoom) {
  const core::GridMetrics metrics =
      model != nullptr ? model->session()->metrics() : core::GridMetrics();
  const strip::PageSize size =
      strip::pageSize(availableHeight, metrics, showsPadPages(model), zoom);
  return {size.width, size.height};
}

bool CanvasRules::showsPadPages(AppModel* model) {
  return model != nullptr && model->session()->info() && model->session()->info()->isPad();
}

int CanvasRules::zoomStep(int percent, int direction) {
  return strip::zoomStep(percent, direction);
}

qreal CanvasRules::labelSize(qreal iconSize) { return PageGeometry::labelSizeFor(iconSize); }

QString CanvasRules::wallpaperSource(AppModel* model) {
  std::u32string udid;
  if (model != nullptr && model->session()->info()) {
    // Turned into UCS-4 first, so the palette is chosen from whole code points and not from UTF-8
    // bytes.
    const QList<uint> scalars = QString::fromStdString(model->session()->info()->udid).toUcs4();
    udid.assign(scalars.begin(), scalars.end());
  }
  return ImageAddress::wallpaper(Wallpaper::paletteIndex(udid));
}

QRectF CanvasRules::wallpaperFrame(qreal pageWidth, qreal pageHeight) {
  // The margins are added outside the page, so with positive margins the frame starts at negative
  // page coordinates.
  return QRectF(0, 0, pageWidth, pageHeight).marginsAdded(QMarginsF(kWallpaperShadowMargins));
}

int CanvasRules::folderColumns(AppModel* model) {
  const std::int64_t columns = model != nullptr ? model->session()->metrics().folderColumns() : 3;
  // Clamped while still 64 bits wide, so the cast to int cannot overflow: 2 gives 3, 5 stays 5, 40
  // gives 12.
  return static_cast<int>(std::clamp<std::int64_t>(columns, 3, 12));
}

qreal CanvasRules::edgeScrollSpeed(qreal x, qreal y, qreal width, qreal height) {
  return strip::edgeScrollSpeed(x, y, width, height);
}

}  // namespace velloray::app
