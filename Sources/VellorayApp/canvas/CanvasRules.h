// Sizes and pictures of the strip as a whole.
//
// Containers are addresses (model/Addresses.h). QML binds to these objects and calls them;
// nothing here is drawn. Main thread only.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QBasicTimer>
#include <QColor>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QStringList>
#include <optional>

#include "VellorayApp/canvas/PageGeometry.h"
#include "VellorayApp/model/AppModel.h"

namespace velloray::app {

// Rules of the strip as a whole and the system symbols, for every view.
class CanvasRules : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;

  // The page size for the strip's available height at `zoom` percent (strip::pageSize): at 100 %
  // an iPhone's page fits the height, an iPad's is at least as high as readable labels need.
  Q_INVOKABLE static QSizeF pageSize(AppModel* model, qreal availableHeight, int zoom = 100);
  // Whether the loaded device's pages are an iPad's, which keep their own zoom.
  Q_INVOKABLE static bool showsPadPages(AppModel* model);
  // `steps` zoom steps on from `percent`, toward larger pages (`steps` > 0) or smaller ones.
  Q_INVOKABLE static int zoomStep(int percent, int steps);
  // The label under an icon of `iconSize` (PageGeometry::labelSizeFor).
  Q_INVOKABLE static qreal labelSize(qreal iconSize);
  // The pages' wallpaper picture for the loaded device (palette 0 without device information),
  // from the wallpaper image provider: ask it at the page's size.
  Q_INVOKABLE static QString wallpaperSource(AppModel* model);
  // Where that picture goes in page coordinates: the page and its shadow around it.
  Q_INVOKABLE static QRectF wallpaperFrame(qreal pageWidth, qreal pageHeight);
  // The columns of an open folder's grid: the device's, but at least 3.
  Q_INVOKABLE static int folderColumns(AppModel* model);
  // How fast the strip scrolls by itself under a drag at (x, y) of a strip `width` × `height`
  // (strip::edgeScrollSpeed): points per second, negative toward the first page.
  Q_INVOKABLE static qreal edgeScrollSpeed(qreal x, qreal y, qreal width, qreal height);
};

}  // namespace velloray::app
