/*
 * Keeps the selection, the drag in progress and its drop target, and turns a finished drag into
 * one edit of the draft. A drag starts with beginDrag or beginLibraryDrag, drop areas then set and
 * leave targets, and performDrop, dropOnLibrary or endDrag finishes it. State changes pass through
 * setters that return early when nothing changed, so listeners hear of real changes only. The
 * QString overloads at the end parse addresses and call the typed methods; text that is no valid
 * id does nothing or gives an empty result.
 */
#include "VellorayApp/canvas/CanvasSelection.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <utility>

#include "VellorayApp/model/Addresses.h"
#include "VellorayCore/FolderName.h"

namespace velloray::app {

namespace {

using core::Container;
using core::Destination;
using core::Uuid;
using EditResult = core::Result<void, core::EditError>;

}  // namespace

// Only a reference to the surface is kept, so it must outlive its use here.
CanvasSelection::CanvasSelection(Surface& surface, QObject* parent)
    : QObject(parent), m_surface(surface) {}

// Selection

void CanvasSelection::setSelection(std::vector<Uuid> selection) {
  // The comparison includes the order: the same ids in another order count as a change and are
  // signalled.
  if (selection == m_selection) {
    return;
  }
  m_selection = std::move(selection);
  Q_EMIT selectionChanged();
}

void CanvasSelection::clearSelection() { setSelection({}); }

void CanvasSelection::deselect(const std::vector<Uuid>& ids) {
  // Edits a copy, so setSelection can compare it with the old selection and stay silent when none
  // of the ids was selected.
  std::vector<Uuid> selection = m_selection;
  std::erase_if(selection,
                [&](const Uuid& id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); });
  setSelection(std::move(selection));
}

void CanvasSelection::click(const Uuid& id, bool extend) {
  if (!extend) {
    setSelection({id});
    return;
  }
  std::vector<Uuid> selection = m_selection;
  // An extending click toggles: with a, b selected, clicking a leaves b, and clicking a again
  // gives b, a, since a returning id goes to the end.
  if (const auto found = std::find(selection.begin(), selection.end(), id);
      found != selection.end()) {
    selection.erase(found);
  } else {
    selection.push_back(id);
  }
  setSelection(std::move(selection));
}

std::vector<Uuid> CanvasSelection::inLayoutOrder(const std::vector<Uuid>& ids) const {
  // Ids still to be placed. Each is erased when first met, which also drops duplicates: c, a, c
  // with a in the Dock and c on a page gives a, c.
  std::unordered_set<Uuid> wanted(ids.begin(), ids.end());
  std::vector<Uuid> ordered;
  ordered.reserve(wanted.size());
  // The lambda receives itself as `self` because it cannot name itself to recurse. A folder is
  // visited before its contents, so its id precedes those of the items inside.
  const auto visit = [&](const core::Item& item, const auto& self) -> void {
    if (wanted.erase(item.id()) > 0) {
      ordered.push_back(item.id());
    }
    if (const core::Folder* folder = item.folder()) {
      for (const core::Page& page : folder->pages) {
        for (const core::Item& inner : page) {
          self(inner, self);
        }
      }
    }
  };
  const core::Draft& current = m_surface.draft();
  for (const core::Item& item : current.layout.dock) {
    visit(item, visit);
  }
  for (const core::Page& page : current.layout.pages) {
    for (const core::Item& item : page) {
      visit(item, visit);
    }
  }
  for (const core::Item& item : current.shelf) {
    visit(item, visit);
  }
  // Ids that name nothing any more keep their order at the end; the edit decides about them.
  for (const Uuid& id : ids) {
    // Erasing here too keeps an unknown id that was given twice from being added twice.
    if (wanted.erase(id) > 0) {
      ordered.push_back(id);
    }
  }
  return ordered;
}

std::vector<Uuid> CanvasSelection::actionTargets(const Uuid& id) const {
  if (std::find(m_selection.begin(), m_selection.end(), id) == m_selection.end()) {
    return {id};
  }
  return inLayoutOrder(m_selection);
}

// The drag

bool CanvasSelection::passesDragThreshold(qreal dx, qreal dy) {
  // The axes are tested apart, not as a distance: (3, 3) is still a press, (0, -4) is a drag.
  return std::abs(dx) >= kDragThreshold || std::abs(dy) >= kDragThreshold;
}

bool CanvasSelection::extendsSelection(int modifiers) {
  // By default Qt on macOS reports Command as ControlModifier and Control as MetaModifier, so both
  // are tested.
  return (modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::MetaModifier)) != 0;
}

std::vector<Uuid> CanvasSelection::beginDrag(const Uuid& id) {
  // Taken from the selection as it stands: with a, b selected, dragging b carries both, while
  // dragging c carries c alone and makes it the selection.
  std::vector<Uuid> dragged = actionTargets(id);
  if (std::find(m_selection.begin(), m_selection.end(), id) == m_selection.end()) {
    setSelection({id});
  }
  setDragging(Dragging::items(dragged));
  return dragged;
}

void CanvasSelection::beginLibraryDrag(const std::string& bundleID) {
  clearSelection();
  setDragging(Dragging::libraryApp(bundleID));
}

QString CanvasSelection::dragBadge() const {
  // `ids` is filled only for canvas items, and a count below two gives no badge.
  if (!m_dragging || m_dragging->kind != Dragging::Kind::items || m_dragging->ids.size() < 2) {
    return {};
  }
  return QString::number(m_dragging->ids.size());
}

void CanvasSelection::setDragging(std::optional<Dragging> dragging) {
  if (dragging == m_dragging) {
    return;
  }
  m_dragging = std::move(dragging);
  // When a drag ends, the point returns to (0, 0) before draggingChanged goes out, so its
  // listeners already find the reset point and the next drag does not start from the old one.
  if (!m_dragging) {
    dragMovedTo({});
  }
  Q_EMIT draggingChanged();
}

void CanvasSelection::setDropTarget(std::optional<DropTarget> target) {
  if (target == m_dropTarget) {
    return;
  }
  m_dropTarget = std::move(target);
  Q_EMIT dropTargetChanged();
}

void CanvasSelection::forget() {
  clearSelection();
  setDropTarget(std::nullopt);
  setDragging(std::nullopt);
}

bool CanvasSelection::canDrop(const core::Item& target) const {
  // A library app is never dropped onto an item.
  return m_dragging && m_dragging->kind == Dragging::Kind::items &&
         core::canDrop(m_surface.draft(), m_dragging->ids, target);
}

void CanvasSelection::performDrop() {
  // Without both a target and a drag there is nothing to edit, and only endDrag below runs.
  if (m_dropTarget && m_dragging) {
    // The dropped items keep the keyboard's focus in their new place.
    m_keyboard.setFollowingDrop(true);
    // Target and drag are copied, so the edit works on fixed values even if something it sets off
    // changes the members.
    const DropTarget target = *m_dropTarget;
    const Dragging dragging = *m_dragging;
    const core::GridMetrics grid = m_surface.metrics();
    const core::Draft& current = m_surface.draft();
    // Looked up again in the present draft, because the target item may have gone since it was
    // set. The folder case is tried before the item case, so a folder is filled instead of being
    // put into a new folder.
    const bool ontoFolder = target.onto && current.folder(*target.onto) != nullptr;
    const bool ontoItem = target.onto && current.item(*target.onto) != nullptr;
    if (dragging.kind == Dragging::Kind::libraryApp) {
      // Only a folder receives a library app directly; with any other target the app goes to the
      // container position. No `before` means the folder's end.
      const Destination destination =
          ontoFolder ? Destination{Container::folder(*target.onto), std::nullopt}
                     : Destination{target.container, target.before};
      m_surface.edit([&](core::Draft& copy) {
        return copy.addFromLibrary(dragging.bundleID, destination, grid);
      });
    } else if (ontoFolder) {
      m_surface.edit([&](core::Draft& copy) {
        return copy.move(dragging.ids, Destination{Container::folder(*target.onto), std::nullopt},
                         grid);
      });
    } else if (ontoItem) {
      m_surface.edit([&](core::Draft& copy) -> EditResult {
        // makeFolder's result carries a value on success, while an edit must return a plain
        // success or error. The error is passed on, so a refusal still reaches the surface.
        auto made = copy.makeFolder(std::string(core::kDefaultFolderName), dragging.ids,
                                    *target.onto, grid);
        if (!made) {
          return core::fail(made.error());
        }
        return {};
      });
    } else {
      // No target item, or it vanished meanwhile: an ordinary move to the drop position.
      m_surface.edit([&](core::Draft& copy) {
        return copy.move(dragging.ids, Destination{target.container, target.before}, grid);
      });
    }
    // Switched off whether or not the edit succeeded, so that later edits are not taken for a
    // drop.
    m_keyboard.setFollowingDrop(false);
  }
  endDrag();
}

void CanvasSelection::dropOnLibrary() {
  if (m_dragging && m_dragging->kind == Dragging::Kind::items) {
    // Copied before the edit, so the list does not depend on m_dragging while the edit runs. A
    // library app is already in the library, so for it the drag just ends.
    const std::vector<Uuid> ids = m_dragging->ids;
    m_surface.edit([&](core::Draft& copy) { return copy.sendToLibrary(ids); });
    clearSelection();
  }
  endDrag();
}

void CanvasSelection::endDrag() {
  // The target goes first, so listeners of draggingChanged never see a finished drag that still
  // has a target.
  setDropTarget(std::nullopt);
  setDragging(std::nullopt);
}

void CanvasSelection::dragMovedTo(QPointF scenePoint) {
  if (scenePoint == m_dragPoint) {
    return;
  }
  m_dragPoint = scenePoint;
  Q_EMIT dragPointChanged();
}

void CanvasSelection::scrolledUnderDrag() {
  if (m_dragging) {
    Q_EMIT dropAreasMoved();
  }
}

// View state

void CanvasSelection::setOpenFolder(const QString& folderID) {
  if (folderID == m_openFolder) {
    return;
  }
  m_openFolder = folderID;
  Q_EMIT openFolderChanged();
}

void CanvasSelection::bumpPopToken() {
  ++m_popToken;
  Q_EMIT popTokenChanged();
}

// The same for QML

QStringList CanvasSelection::selectionList() const { return address::texts(m_selection); }

QString CanvasSelection::dropOnto() const {
  return m_dropTarget && m_dropTarget->onto ? QString::fromStdString(m_dropTarget->onto->string())
                                            : QString();
}

void CanvasSelection::click(const QString& id, bool extend) {
  if (auto uuid = address::itemID(id)) {
    click(*uuid, extend);
  }
}

QStringList CanvasSelection::actionTargets(const QString& id) const {
  const auto uuid = address::itemID(id);
  return uuid ? address::texts(actionTargets(*uuid)) : QStringList();
}

QStringList CanvasSelection::beginDrag(const QString& id) {
  const auto uuid = address::itemID(id);
  return uuid ? address::texts(beginDrag(*uuid)) : QStringList();
}

void CanvasSelection::beginLibraryDrag(const QString& bundleID) {
  beginLibraryDrag(bundleID.toStdString());
}

bool CanvasSelection::canDropOnto(const QString& id) const {
  const auto uuid = address::itemID(id);
  const core::Item* item = uuid ? m_surface.draft().item(*uuid) : nullptr;
  return item != nullptr && canDrop(*item);
}

void CanvasSelection::setDropTarget(const QString& container, const QString& before,
                                    const QString& onto) {
  const auto place = address::container(container);
  if (!place) {
    setDropTarget(std::nullopt);
    return;
  }
  // `onto` wins over `before`: with both given, `before` is dropped, which keeps the rule stated
  // at DropTarget. An unreadable container clears the target above.
  const auto ontoID = address::itemID(onto);
  setDropTarget(DropTarget{*place, ontoID ? std::nullopt : address::itemID(before), ontoID});
}

void CanvasSelection::leaveDropTarget(const QString& container, const QString& before,
                                      const QString& onto) {
  const auto place = address::container(container);
  if (!place || !m_dropTarget) {
    return;
  }
  const auto ontoID = address::itemID(onto);
  // Built just as setDropTarget builds it, or the comparison would fail for a target with both
  // texts given. If the pointer has already entered another area, the targets differ and the newer
  // one stays.
  if (*m_dropTarget ==
      DropTarget{*place, ontoID ? std::nullopt : address::itemID(before), ontoID}) {
    setDropTarget(std::nullopt);
  }
}

}  // namespace velloray::app
