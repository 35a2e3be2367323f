// The canvas's keyboard (`appModel.canvas.keyboard`): which item holds the keyboard focus, the
// keys that move it, select, open folders and menus, and the move with keys — an item lifted with
// Space, carried place by place with the arrows and the page keys, put down with Space or Return
// as one edit through the same drop as a pointer's (CanvasSelection), or put back with Escape.
//
// The focus is an item id, so it stays with an item wherever the item's view is made again (a
// page scrolled back into view, a move to another page); when an edit takes the item away the
// focus stays at its place. Views give their focused item the active focus while the keyboard is
// on the canvas (`active`) and forward their keys to press(). While items are lifted the drop
// target is CanvasSelection's, so the marker and outlines show where they would land exactly as
// during a pointer drag.
//
// Main thread only. The selection it is given owns it.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QQuickItem>
#include <QString>
#include <optional>
#include <vector>

#include "VellorayApp/canvas/CanvasMap.h"
#include "VellorayApp/canvas/KeyAction.h"
#include "VellorayCore/Uuid.h"

namespace velloray::app {

class CanvasSelection;

class CanvasKeyboard : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The canvas selection has one.")

  // The focused item's id; "" for none.
  Q_PROPERTY(QString focusedItem READ focusedItem NOTIFY focusChanged)
  // The keyboard is on the canvas: the focused item's view takes the active focus.
  Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
  // The focused item shows its ring: the keyboard brought the focus there (keys, Tab), not a
  // click, as the window's controls show theirs.
  Q_PROPERTY(bool showsRing READ showsRing NOTIFY showsRingChanged)
  Q_PROPERTY(bool lifted READ lifted NOTIFY liftChanged)
  // The page the keyboard works on (the focused item's, or where lifted items would land), for
  // the strip to bring into view; -1 in the Dock, on the Shelf or in a folder.
  Q_PROPERTY(int shownPage READ shownPage NOTIFY shownPageChanged)
  // Where the focused item stands, or where lifted items would land, for screen readers.
  Q_PROPERTY(QString description READ description NOTIFY descriptionChanged)
  // The folder opened to have its name edited (F2); "" once its popover has taken that up.
  Q_PROPERTY(QString renamingFolder READ renamingFolder WRITE setRenamingFolder NOTIFY
                 renamingFolderChanged)
  // How many items a row of the Shelf panel shows, for Up and Down there.
  Q_PROPERTY(int shelfColumns READ shelfColumns WRITE setShelfColumns NOTIFY shelfColumnsChanged)

 public:
  // What press() leaves to the view.
  enum class Reply {
    Ignored,   // not a canvas key
    Handled,   // done
    ShowMenu,  // the focused item's context menu is to open
  };
  Q_ENUM(Reply)

  explicit CanvasKeyboard(CanvasSelection& selection, QObject* parent = nullptr);

  [[nodiscard]] const std::optional<core::Uuid>& focus() const { return m_focus; }
  [[nodiscard]] QString focusedItem() const;
  void setFocus(const std::optional<core::Uuid>& id);
  [[nodiscard]] bool active() const { return m_active; }
  void setActive(bool active);
  [[nodiscard]] bool showsRing() const { return m_showsRing; }
  [[nodiscard]] bool lifted() const { return m_lift.has_value(); }
  // Where lifted items would land, counted without them (CanvasMap's places).
  [[nodiscard]] const std::optional<CanvasPlace>& liftPlace() const { return m_lift; }
  [[nodiscard]] int shownPage() const;
  [[nodiscard]] QString description() const { return m_description; }
  [[nodiscard]] QString renamingFolder() const { return m_renamingFolder; }
  void setRenamingFolder(const QString& folderID);
  [[nodiscard]] int shelfColumns() const { return m_shape.shelfColumns; }
  void setShelfColumns(int columns);

  // Carries out what a key means here.
  Q_INVOKABLE velloray::app::CanvasKeyboard::Reply press(int key, int modifiers);
  void perform(const KeyAction& action);

  // The draft changed: a focused item that left its container leaves the focus at its place,
  // and a lift in progress ends (what it carried may be gone).
  void draftChanged();

  // A drop is under way (a pointer's or the keyboard's): its item keeps the focus wherever it
  // lands, instead of leaving it at its old place.
  void setFollowingDrop(bool following) { m_dropping = following; }

  // Whether the key is the canvas's even though the window has a shortcut for it (Escape puts
  // lifted items back instead of closing what is open).
  Q_INVOKABLE bool takesShortcut(int key, int modifiers) const;
  // A click on an item: it takes the focus (the selection has taken the click).
  Q_INVOKABLE void clicked(const QString& id);
  // The keyboard arrives on the canvas (Tab): the focused item, or the first of `page`.
  Q_INVOKABLE void enter(int page);
  // The window's active focus moved to `item`: the keyboard is on the canvas while the item is
  // inside a view marked as holding canvas keys (property `canvasKeys`).
  Q_INVOKABLE void focusMovedTo(QQuickItem* item);

 Q_SIGNALS:
  void focusChanged();
  void activeChanged();
  void showsRingChanged();
  void liftChanged();
  void shownPageChanged();
  void descriptionChanged();
  void renamingFolderChanged();
  void shelfColumnsChanged();

 private:
  [[nodiscard]] CanvasMap map(std::span<const core::Uuid> excluding = {}) const;
  [[nodiscard]] std::optional<CanvasPlace> focusPlace() const;
  [[nodiscard]] bool focusOnFolder() const;
  void moveFocus(KeyStep step, bool extend);
  void selectAll();
  void lift();
  void moveLifted(KeyStep step);
  void setLift(std::optional<CanvasPlace> place);
  void drop();
  void cancel();
  void openFolder(bool rename);
  void openFolderChanged();
  void draggingChanged();
  void refresh();
  void setShowsRing(bool shows);

  CanvasSelection& m_selection;
  CanvasMap::Shape m_shape;
  std::optional<core::Uuid> m_focus;
  // Where the focus stood when last seen, so it stays there when its item goes.
  std::optional<CanvasPlace> m_lastPlace;
  int m_homePage = 0;
  bool m_active = false;
  bool m_showsRing = false;
  std::optional<CanvasPlace> m_lift;
  std::vector<core::Uuid> m_lifted;
  bool m_dropping = false;
  // The folder the keyboard opened: its closing brings the focus back to it.
  std::optional<core::Uuid> m_openedFolder;
  QString m_renamingFolder;
  QString m_description;
  int m_shownPage = -1;
};

}  // namespace velloray::app
