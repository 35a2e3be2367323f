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

  // The page size for the strip's available height: at least 300 high, with the device
  // screen's aspect ratio (390 × 844 when not reported).
  Q_INVOKABLE static QSizeF pageSize(AppModel* model, qreal availableHeight);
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
