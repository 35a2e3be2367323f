// One page of the strip as the page view sees it: geometry, drops, the marker and the marquee.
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
#include <QVariantList>
#include <optional>

#include "VellorayApp/canvas/PageGeometry.h"
#include "VellorayApp/model/AppModel.h"

namespace velloray::app {

// One page of the strip: its geometry at the size it is drawn, its header's status, the drop
// target under the pointer, the insertion marker and the marquee selection.
class PageCanvas : public QObject {
  Q_OBJECT
  QML_ELEMENT

  Q_PROPERTY(
      velloray::app::AppModel* appModel READ appModel WRITE setAppModel NOTIFY appModelChanged)
  Q_PROPERTY(int pageIndex READ pageIndex WRITE setPageIndex NOTIFY pageIndexChanged)
  Q_PROPERTY(qreal pageWidth READ pageWidth WRITE setPageWidth NOTIFY geometryChanged)
  Q_PROPERTY(qreal pageHeight READ pageHeight WRITE setPageHeight NOTIFY geometryChanged)
  // Frames of the page's items in item order, as rectangles in page coordinates.
  Q_PROPERTY(QVariantList frames READ frames NOTIFY geometryChanged)
  Q_PROPERTY(QStringList itemIds READ itemIds NOTIFY geometryChanged)
  Q_PROPERTY(qreal iconSize READ iconSize NOTIFY geometryChanged)
  Q_PROPERTY(qreal cellWidth READ cellWidth NOTIFY geometryChanged)
  Q_PROPERTY(qreal cellHeight READ cellHeight NOTIFY geometryChanged)
  Q_PROPERTY(qreal blockTop READ blockTop NOTIFY geometryChanged)
  Q_PROPERTY(QString status READ status NOTIFY geometryChanged)
  Q_PROPERTY(bool tooFull READ tooFull NOTIFY geometryChanged)
  // The drop target's container is this page.
  Q_PROPERTY(bool holdsDropTarget READ holdsDropTarget NOTIFY dropStateChanged)
  // Where the insertion marker's centre stands; hasMarker is false when none is drawn.
  Q_PROPERTY(bool hasMarker READ hasMarker NOTIFY dropStateChanged)
  Q_PROPERTY(QPointF marker READ marker NOTIFY dropStateChanged)

 public:
  explicit PageCanvas(QObject* parent = nullptr);

  [[nodiscard]] AppModel* appModel() const { return m_model; }
  [[nodiscard]] int pageIndex() const { return m_pageIndex; }
  [[nodiscard]] qreal pageWidth() const { return m_width; }
  [[nodiscard]] qreal pageHeight() const { return m_height; }
  [[nodiscard]] QVariantList frames() const;
  [[nodiscard]] QStringList itemIds() const;
  [[nodiscard]] qreal iconSize() const { return m_geometry.iconSize(); }
  [[nodiscard]] qreal cellWidth() const { return m_geometry.cellWidth(); }
  [[nodiscard]] qreal cellHeight() const { return m_geometry.cellHeight(); }
  [[nodiscard]] qreal blockTop() const { return m_geometry.blockTop(); }
  [[nodiscard]] QString status() const { return m_status; }
  [[nodiscard]] bool tooFull() const { return m_tooFull; }
  [[nodiscard]] bool holdsDropTarget() const;
  [[nodiscard]] bool hasMarker() const { return m_marker.has_value(); }
  [[nodiscard]] QPointF marker() const;
  [[nodiscard]] const PageGeometry& geometry() const { return m_geometry; }

  void setAppModel(AppModel* model);
  void setPageIndex(int index);
  void setPageWidth(qreal width);
  void setPageHeight(qreal height);

  // A drag moves over the page (entering or moving): the model's drop target becomes the one
  // at (x, y) when it differs. Refused (false) while nothing is being dragged.
  Q_INVOKABLE bool dragMoved(qreal x, qreal y);
  // The drag left: the drop target is cleared only while it still belongs to this page.
  Q_INVOKABLE void dragLeft();
  // The drop: the target at (x, y), then the model's drop.
  Q_INVOKABLE bool dropped(qreal x, qreal y);
  // A click on the page's background.
  Q_INVOKABLE void clearSelection();
  // A marquee step from `start` to (x, y): the selection becomes the hits, or with `extend` the
  // selection the marquee began with plus everything hit so far (`hitSoFar`, updated).
  Q_INVOKABLE QStringList marqueeMoved(QPointF start, qreal x, qreal y, bool extend,
                                       const QStringList& startSelection,
                                       const QStringList& hitSoFar);

 Q_SIGNALS:
  void appModelChanged();
  void pageIndexChanged();
  void geometryChanged();
  void dropStateChanged();

 private:
  [[nodiscard]] const core::Page* page() const;
  [[nodiscard]] std::optional<CanvasSelection::DropTarget> targetAt(qreal x, qreal y) const;
  void relayout();
  void updateDropState();

  QPointer<AppModel> m_model;
  int m_pageIndex = 0;
  qreal m_width = 390;
  qreal m_height = 844;
  PageGeometry m_geometry;
  std::vector<core::Uuid> m_ids;
  QString m_status;
  bool m_tooFull = false;
  std::optional<CanvasPoint> m_marker;
};

}  // namespace velloray::app
