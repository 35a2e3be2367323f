// The canvas views' C++ side: what a page, an item cell and the strip show, computed from the
// model's draft with PageGeometry and ItemPresentation, and the drop, marquee and menu decisions
// they make. QML binds to these objects and calls them; nothing here is drawn.
//
// Containers are texts as the model's QML operations take them: "dock", "shelf", "page:<index>"
// or "folder:<id>". Main thread only.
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
#include <QVariantMap>
#include <optional>

#include "VellorayApp/AppModel.h"
#include "VellorayApp/PageGeometry.h"

namespace velloray::app {

// One page of the strip: its geometry at the size it is drawn, its header's status, the drop
// target under the pointer, the insertion marker and the marquee selection.
class PageCanvas : public QObject {
  Q_OBJECT
  QML_ELEMENT

  Q_PROPERTY(AppModel* appModel READ appModel WRITE setAppModel NOTIFY appModelChanged)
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
  [[nodiscard]] std::optional<AppModel::DropTarget> targetAt(qreal x, qreal y) const;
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

// What a cell, folder tile, folder view or widget block shows of one item of the draft, and its
// context menu. `exists` turns false when the item leaves the draft.
class ItemFacts : public QObject {
  Q_OBJECT
  QML_ELEMENT

  Q_PROPERTY(AppModel* appModel READ appModel WRITE setAppModel NOTIFY appModelChanged)
  Q_PROPERTY(QString itemId READ itemId WRITE setItemId NOTIFY itemIdChanged)
  Q_PROPERTY(bool exists READ exists NOTIFY changed)
  // "app", "folder", "widget", "webclip", "other".
  Q_PROPERTY(QString kind READ kind NOTIFY changed)
  Q_PROPERTY(QString label READ label NOTIFY changed)
  Q_PROPERTY(QString name READ name NOTIFY changed)
  // The icon identifier (empty for unknown entries).
  Q_PROPERTY(QString identifier READ identifier NOTIFY changed)
  // A folder's first nine items as {identifier, name}, null where nothing is drawn.
  Q_PROPERTY(QVariantList miniatures READ miniatures NOTIFY changed)
  Q_PROPERTY(int folderItemCount READ folderItemCount NOTIFY changed)
  // A folder's pages that hold items, each a list of item ids.
  Q_PROPERTY(QVariantList folderPages READ folderPages NOTIFY changed)
  Q_PROPERTY(QString widgetTitle READ widgetTitle NOTIFY changed)
  Q_PROPERTY(QString widgetSubtitle READ widgetSubtitle NOTIFY changed)
  Q_PROPERTY(QStringList widgetOwners READ widgetOwners NOTIFY changed)
  // Told to this item alone when it changes: a drag moves the drop target on every pointer
  // move, and a binding per item on the model's target would run for every item each time.
  Q_PROPERTY(bool selected READ selected NOTIFY selectedChanged)
  Q_PROPERTY(bool onto READ onto NOTIFY ontoChanged)
  // The entrance after an automatic arrangement (the model's popToken changing): `popped` turns
  // false at once and true again after max(order × 12 ms, 1 ms), so items pop in one after
  // another in `order`.
  Q_PROPERTY(int order READ order WRITE setOrder NOTIFY orderChanged)
  Q_PROPERTY(bool popped READ popped NOTIFY poppedChanged)

 public:
  explicit ItemFacts(QObject* parent = nullptr);

  [[nodiscard]] AppModel* appModel() const { return m_model; }
  [[nodiscard]] QString itemId() const { return m_itemId; }
  [[nodiscard]] bool exists() const { return m_exists; }
  [[nodiscard]] QString kind() const { return m_kind; }
  [[nodiscard]] QString label() const { return m_label; }
  [[nodiscard]] QString name() const { return m_name; }
  [[nodiscard]] QString identifier() const { return m_identifier; }
  [[nodiscard]] QVariantList miniatures() const { return m_miniatures; }
  [[nodiscard]] int folderItemCount() const { return m_folderItemCount; }
  [[nodiscard]] QVariantList folderPages() const { return m_folderPages; }
  [[nodiscard]] QString widgetTitle() const { return m_widgetTitle; }
  [[nodiscard]] QString widgetSubtitle() const { return m_widgetSubtitle; }
  [[nodiscard]] QStringList widgetOwners() const { return m_widgetOwners; }
  [[nodiscard]] bool selected() const { return m_selected; }
  [[nodiscard]] bool onto() const { return m_onto; }
  [[nodiscard]] int order() const { return m_order; }
  [[nodiscard]] bool popped() const { return m_popped; }

  void setAppModel(AppModel* model);
  void setItemId(const QString& id);
  void setOrder(int order);

  // The context menu for this item in `container`: {targets, moveToShelf, moveToDock,
  // sendToLibrary, newFolder, newFolderTitle}.
  Q_INVOKABLE QVariantMap menu(const QString& container) const;

 Q_SIGNALS:
  void appModelChanged();
  void itemIdChanged();
  void changed();
  void selectedChanged();
  void ontoChanged();
  void orderChanged();
  void poppedChanged();

 protected:
  void timerEvent(QTimerEvent* event) override;

 private:
  void refresh();
  void refreshSelected();
  void refreshOnto();
  void startEntrance();
  void setPopped(bool popped);

  QPointer<AppModel> m_model;
  QString m_itemId;
  std::optional<core::Uuid> m_uuid;
  bool m_selected = false;
  bool m_onto = false;
  int m_order = 0;
  bool m_popped = true;
  // A basic timer rather than a QTimer: every item on every page has one.
  QBasicTimer m_entrance;
  bool m_exists = false;
  QString m_kind;
  QString m_label;
  QString m_name;
  QString m_identifier;
  QVariantList m_miniatures;
  int m_folderItemCount = 0;
  QVariantList m_folderPages;
  QString m_widgetTitle;
  QString m_widgetSubtitle;
  QStringList m_widgetOwners;
};

// The container of the model's drop target as text ("" while there is none), for outlines.
class DropTargetWatch : public QObject {
  Q_OBJECT
  QML_ELEMENT

  Q_PROPERTY(AppModel* appModel READ appModel WRITE setAppModel NOTIFY appModelChanged)
  Q_PROPERTY(QString container READ container NOTIFY containerChanged)

 public:
  using QObject::QObject;

  [[nodiscard]] AppModel* appModel() const { return m_model; }
  [[nodiscard]] QString container() const { return m_container; }
  void setAppModel(AppModel* model);

 Q_SIGNALS:
  void appModelChanged();
  void containerChanged();

 private:
  void update();

  QPointer<AppModel> m_model;
  QString m_container;
};

// Rules of the strip as a whole and the system symbols, for every view.
class CanvasRules : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;

  // The Material Icons ligature that draws a system symbol; the symbol's own name is the one
  // table to change where the platform has its symbols.
  Q_INVOKABLE static QString glyph(const QString& symbol);
  // The font family the glyphs are drawn with.
  Q_INVOKABLE static QString symbolFont();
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
};

}  // namespace velloray::app
