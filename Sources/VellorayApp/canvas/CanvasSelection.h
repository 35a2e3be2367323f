// The selection on the canvas and the drag in progress (`appModel.canvas`): which items are
// selected, what a drag carries and where it would land, the folder whose popover is open, and
// the token views replay their entrance animation on. Every view that starts a drag goes through
// the same protocol here: the movement that starts it (dragThreshold), the modifiers that extend
// the selection instead of replacing it, its start (beginDrag, beginLibraryDrag) and its end
// (performDrop, dropOnLibrary, endDrag). The keyboard's focus and its moves with keys
// (`keyboard`) go through the same protocol.
//
// Item ids are text in QML and containers "dock", "shelf", "page:<index>" or "folder:<id>"
// (model/Addresses.h). The drops themselves are edits of the draft, which the selection reaches
// through the surface it is given. Main thread only.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "VellorayApp/canvas/CanvasKeyboard.h"
#include "VellorayCore/Draft.h"
#include "VellorayCore/Result.h"
#include "VellorayCore/Uuid.h"

namespace velloray::app {

class CanvasSelection : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Each AppModel has its own.")

  Q_PROPERTY(QStringList selection READ selectionList NOTIFY selectionChanged)
  Q_PROPERTY(bool dragActive READ dragActive NOTIFY draggingChanged)
  Q_PROPERTY(QString dropOnto READ dropOnto NOTIFY dropTargetChanged)
  // What the dragged picture shows of a drag that carries several items: their number ("3").
  // Empty while one item, a library app or nothing is dragged, where the picture says it all.
  Q_PROPERTY(QString dragBadge READ dragBadge NOTIFY draggingChanged)
  // Where the dragged picture's hot spot stands, in the window's scene coordinates; the strip
  // scrolls by itself while it nears one of the strip's ends. The window's corner, outside every
  // view, before a drag has moved.
  Q_PROPERTY(QPointF dragPoint READ dragPoint NOTIFY dragPointChanged)
  // The folder whose popover is open ("" for none), so the window's Escape can close it.
  Q_PROPERTY(QString openFolder READ openFolder WRITE setOpenFolder NOTIFY openFolderChanged)
  // Views replay their entrance animation when it changes.
  Q_PROPERTY(int popToken READ popToken NOTIFY popTokenChanged)
  // How far (in pixels, along either axis) the pointer moves with the button down before a press
  // becomes a drag.
  Q_PROPERTY(int dragThreshold READ dragThreshold CONSTANT)
  Q_PROPERTY(velloray::app::CanvasKeyboard* keyboard READ keyboard CONSTANT)

 public:
  using DraftEdit = std::function<core::Result<void, core::EditError>(core::Draft&)>;
  // The draft the canvas shows and the way an edit reaches it.
  class Surface {
   public:
    [[nodiscard]] virtual const core::Draft& draft() const = 0;
    [[nodiscard]] virtual const core::GridMetrics& metrics() const = 0;
    // Runs one operation on a copy of the draft; a refusal is shown and changes nothing.
    virtual bool edit(const DraftEdit& operation) = 0;

   protected:
    virtual ~Surface() = default;
  };

  // What a drag in progress carries: items of the canvas, Dock, Shelf or a folder, or one app
  // out of the App Library panel.
  struct Dragging {
    enum class Kind { items, libraryApp };
    Kind kind = Kind::items;
    std::vector<core::Uuid> ids;  // items
    std::string bundleID;         // libraryApp
    static Dragging items(std::vector<core::Uuid> ids) { return {Kind::items, std::move(ids), {}}; }
    static Dragging libraryApp(std::string bundleID) {
      return {Kind::libraryApp, {}, std::move(bundleID)};
    }
    friend bool operator==(const Dragging&, const Dragging&) = default;
  };
  // Where a drop would land: before an item of a container (none: at its end), or onto an item
  // (make or fill a folder; `before` is then none).
  struct DropTarget {
    core::Container container = core::Container::dock();
    std::optional<core::Uuid> before;
    std::optional<core::Uuid> onto;
    friend bool operator==(const DropTarget&, const DropTarget&) = default;
  };

  static constexpr int kDragThreshold = 4;

  explicit CanvasSelection(Surface& surface, QObject* parent = nullptr);

  [[nodiscard]] Surface& surface() const { return m_surface; }
  [[nodiscard]] CanvasKeyboard* keyboard() { return &m_keyboard; }
  [[nodiscard]] const CanvasKeyboard* keyboard() const { return &m_keyboard; }

  // The selected item ids, in the order they were selected.
  [[nodiscard]] const std::vector<core::Uuid>& selection() const { return m_selection; }
  [[nodiscard]] QStringList selectionList() const;
  void clearSelection();
  // The ids leave the selection (they left the home screen, or were asked to).
  void deselect(const std::vector<core::Uuid>& ids);
  void click(const core::Uuid& id, bool extend);
  // What a menu command on this item acts on: the whole selection (in layout order) when the
  // item is selected, else the item alone.
  [[nodiscard]] std::vector<core::Uuid> actionTargets(const core::Uuid& id) const;
  // `ids` in the order the draft shows them: the Dock, the pages, the Shelf, folders in place.
  [[nodiscard]] std::vector<core::Uuid> inLayoutOrder(const std::vector<core::Uuid>& ids) const;

  [[nodiscard]] const std::optional<Dragging>& dragging() const { return m_dragging; }
  [[nodiscard]] bool dragActive() const { return m_dragging.has_value(); }
  [[nodiscard]] QString dragBadge() const;
  [[nodiscard]] const std::optional<DropTarget>& dropTarget() const { return m_dropTarget; }
  [[nodiscard]] QString dropOnto() const;
  void setDropTarget(std::optional<DropTarget> target);
  std::vector<core::Uuid> beginDrag(const core::Uuid& id);
  void beginLibraryDrag(const std::string& bundleID);
  [[nodiscard]] bool canDrop(const core::Item& target) const;
  // Forgets the selection, the drag and its target (a new draft is shown).
  void forget();

  [[nodiscard]] QString openFolder() const { return m_openFolder; }
  void setOpenFolder(const QString& folderID);
  [[nodiscard]] int popToken() const { return m_popToken; }
  void bumpPopToken();
  [[nodiscard]] static int dragThreshold() { return kDragThreshold; }

  // The drag protocol for QML.
  // Whether a press that has moved by (dx, dy) has become a drag.
  Q_INVOKABLE static bool passesDragThreshold(qreal dx, qreal dy);
  // Shift, Control or Command held: a click or a marquee adds to the selection.
  Q_INVOKABLE static bool extendsSelection(int modifiers);
  Q_INVOKABLE void click(const QString& id, bool extend);
  Q_INVOKABLE QStringList actionTargets(const QString& id) const;
  Q_INVOKABLE QStringList beginDrag(const QString& id);
  Q_INVOKABLE void beginLibraryDrag(const QString& bundleID);
  Q_INVOKABLE bool canDropOnto(const QString& id) const;
  Q_INVOKABLE void setDropTarget(const QString& container, const QString& before,
                                 const QString& onto);
  // Clears the drop target only while it is still this one.
  Q_INVOKABLE void leaveDropTarget(const QString& container, const QString& before,
                                   const QString& onto);
  // The drop onto the current target; the drag ends whether or not the edit succeeds.
  Q_INVOKABLE void performDrop();
  Q_INVOKABLE void dropOnLibrary();
  // Released where nothing took the drop: the drag ends without a target and changes nothing.
  Q_INVOKABLE void endDrag();
  // The dragged picture moved to `scenePoint` (its hot spot).
  Q_INVOKABLE void dragMovedTo(QPointF scenePoint);
  [[nodiscard]] QPointF dragPoint() const { return m_dragPoint; }
  // A view scrolled under a drag that stands still: the dragged picture asks the drop areas now
  // under it again (dropAreasMoved), as a move of its own would, so the target follows the view.
  Q_INVOKABLE void scrolledUnderDrag();

 Q_SIGNALS:
  void selectionChanged();
  void draggingChanged();
  void dropTargetChanged();
  void openFolderChanged();
  void popTokenChanged();
  void dragPointChanged();
  void dropAreasMoved();

 private:
  void setSelection(std::vector<core::Uuid> selection);
  void setDragging(std::optional<Dragging> dragging);

  Surface& m_surface;
  std::vector<core::Uuid> m_selection;
  std::optional<Dragging> m_dragging;
  std::optional<DropTarget> m_dropTarget;
  QString m_openFolder;
  QPointF m_dragPoint;
  int m_popToken = 0;
  CanvasKeyboard m_keyboard{*this, this};
};

}  // namespace velloray::app
