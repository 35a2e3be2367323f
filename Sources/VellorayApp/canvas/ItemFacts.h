// One item as its cell, folder tile, folder view or widget block sees it.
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

// An item's context menu as its view shows it: the items it acts on (the selection, when the
// item is part of it) and which entries it offers.
struct ItemMenuEntries {
  Q_GADGET
  QML_VALUE_TYPE(itemMenuEntries)
  Q_PROPERTY(QStringList targets MEMBER targets)
  Q_PROPERTY(bool moveToShelf MEMBER moveToShelf)
  Q_PROPERTY(bool moveToDock MEMBER moveToDock)
  Q_PROPERTY(bool sendToLibrary MEMBER sendToLibrary)
  Q_PROPERTY(bool newFolder MEMBER newFolder)
  Q_PROPERTY(QString newFolderTitle MEMBER newFolderTitle)

 public:
  QStringList targets;  // item ids
  bool moveToShelf{};
  bool moveToDock{};
  bool sendToLibrary{};
  bool newFolder{};
  QString newFolderTitle;  // "New Folder with 3 Items"
  friend bool operator==(const ItemMenuEntries&, const ItemMenuEntries&) = default;
};

// One of a folder tile's nine miniature slots: an app's or web clip's icon, or nothing.
struct FolderMiniature {
  Q_GADGET
  QML_VALUE_TYPE(folderMiniature)
  Q_PROPERTY(bool shown MEMBER shown)
  Q_PROPERTY(QString identifier MEMBER identifier)
  Q_PROPERTY(QString name MEMBER name)

 public:
  bool shown{};
  QString identifier;
  QString name;
  friend bool operator==(const FolderMiniature&, const FolderMiniature&) = default;
};

// What a cell, folder tile, folder view or widget block shows of one item of the draft, and its
// context menu. `exists` turns false when the item leaves the draft.
class ItemFacts : public QObject {
  Q_OBJECT
  QML_ELEMENT

  Q_PROPERTY(
      velloray::app::AppModel* appModel READ appModel WRITE setAppModel NOTIFY appModelChanged)
  Q_PROPERTY(QString itemId READ itemId WRITE setItemId NOTIFY itemIdChanged)
  Q_PROPERTY(bool exists READ exists NOTIFY changed)
  // "app", "folder", "widget", "webclip", "other".
  Q_PROPERTY(QString kind READ kind NOTIFY changed)
  Q_PROPERTY(QString label READ label NOTIFY changed)
  Q_PROPERTY(QString name READ name NOTIFY changed)
  // The icon identifier (empty for unknown entries).
  Q_PROPERTY(QString identifier READ identifier NOTIFY changed)
  // A folder's nine miniature slots (folderMiniature values); none for other items.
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
  // The keyboard's focus is on this item; it is lifted to be moved with the keys.
  Q_PROPERTY(bool focused READ focused NOTIFY focusedChanged)
  Q_PROPERTY(bool lifted READ lifted NOTIFY liftedChanged)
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
  [[nodiscard]] bool focused() const { return m_focused; }
  [[nodiscard]] bool lifted() const { return m_lifted; }
  [[nodiscard]] int order() const { return m_order; }
  [[nodiscard]] bool popped() const { return m_popped; }

  void setAppModel(AppModel* model);
  void setItemId(const QString& id);
  void setOrder(int order);

  // The context menu for this item in `container`; one offering nothing when the item or the
  // container is unknown.
  Q_INVOKABLE velloray::app::ItemMenuEntries menu(const QString& container) const;

 Q_SIGNALS:
  void appModelChanged();
  void itemIdChanged();
  void changed();
  void selectedChanged();
  void ontoChanged();
  void focusedChanged();
  void liftedChanged();
  void orderChanged();
  void poppedChanged();

 protected:
  void timerEvent(QTimerEvent* event) override;

 private:
  void refresh();
  void refreshSelected();
  void refreshOnto();
  void refreshFocused();
  void startEntrance();
  void setPopped(bool popped);

  QPointer<AppModel> m_model;
  QString m_itemId;
  std::optional<core::Uuid> m_uuid;
  bool m_selected = false;
  bool m_onto = false;
  bool m_focused = false;
  bool m_lifted = false;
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

}  // namespace velloray::app
