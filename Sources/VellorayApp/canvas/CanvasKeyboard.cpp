/*
 * Moves a keyboard focus over the canvas and turns key presses into selecting, lifting, dropping
 * and opening folders. A press is first translated into an action, then carried out against a map
 * built afresh from the current draft. Lifting borrows the selection's own drag, so keyboard and
 * pointer share one drag state and one drop, and a drag ended elsewhere ends the lift too. The
 * focus is kept as an item id and its place is looked up when needed; after each change refresh()
 * works out the spoken description and the page to show.
 */
#include "VellorayApp/canvas/CanvasKeyboard.h"

#include <QQuickItem>
#include <algorithm>

#include "VellorayApp/canvas/CanvasSelection.h"
#include "VellorayApp/model/Addresses.h"

namespace velloray::app {

using core::Container;
using core::Uuid;
using Mode = CanvasMap::Mode;

namespace {

// Indexes count from 0 and the text from 1: page 0, row 0, column 2 reads "page 1, row 1, column
// 3". A place without a cell reads as row 1, column 1, and a folder missing from the draft leaves
// its name empty.
QString where(const CanvasMap& map, const CanvasPlace& place, const core::Draft& draft) {
  switch (place.container.kind()) {
    case Container::Kind::page: {
      const auto cell = map.cell(place);
      return QStringLiteral("page %1, row %2, column %3")
          .arg(place.container.pageIndex() + 1)
          .arg(cell ? cell->row + 1 : 1)
          .arg(cell ? cell->column + 1 : 1);
    }
    case Container::Kind::dock:
      return QStringLiteral("the Dock");
    case Container::Kind::shelf:
      return QStringLiteral("the Shelf");
    case Container::Kind::folder: {
      const core::Folder* folder = draft.folder(place.container.folderID());
      return QStringLiteral("the folder %1")
          .arg(folder != nullptr ? QString::fromStdString(folder->name()) : QString());
    }
  }
  return {};
}

}  // namespace

CanvasKeyboard::CanvasKeyboard(CanvasSelection& selection, QObject* parent)
    : QObject(parent), m_selection(selection) {
  connect(&m_selection, &CanvasSelection::openFolderChanged, this,
          &CanvasKeyboard::openFolderChanged);
  connect(&m_selection, &CanvasSelection::draggingChanged, this, &CanvasKeyboard::draggingChanged);
}

// State

QString CanvasKeyboard::focusedItem() const {
  return m_focus ? QString::fromStdString(m_focus->string()) : QString();
}

// An unchanged focus returns early without a refresh, so a caller whose draft has changed must
// call refresh() itself.
void CanvasKeyboard::setFocus(const std::optional<Uuid>& id) {
  if (id == m_focus) {
    return;
  }
  m_focus = id;
  Q_EMIT focusChanged();
  refresh();
}

void CanvasKeyboard::setActive(bool active) {
  if (active == m_active) {
    return;
  }
  m_active = active;
  Q_EMIT activeChanged();
}

void CanvasKeyboard::setShowsRing(bool shows) {
  if (shows == m_showsRing) {
    return;
  }
  m_showsRing = shows;
  Q_EMIT showsRingChanged();
}

void CanvasKeyboard::setRenamingFolder(const QString& folderID) {
  if (folderID == m_renamingFolder) {
    return;
  }
  m_renamingFolder = folderID;
  Q_EMIT renamingFolderChanged();
}

void CanvasKeyboard::setShelfColumns(int columns) {
  columns = std::max(columns, 1);
  if (columns == m_shape.shelfColumns) {
    return;
  }
  m_shape.shelfColumns = columns;
  Q_EMIT shelfColumnsChanged();
}

int CanvasKeyboard::shownPage() const { return m_shownPage; }

// Builds a new map on each call, since the draft, the grid and the open folder can all change
// between keys. Items in `excluding` are left out, so during a lift the places are counted as if
// the lifted items were already gone.
CanvasMap CanvasKeyboard::map(std::span<const Uuid> excluding) const {
  const core::GridMetrics& metrics = m_selection.surface().metrics();
  CanvasMap::Shape shape = m_shape;
  shape.columns = metrics.columns();
  // Clamped while still 64 bits wide, so the cast to int can't overflow; 2 columns become 3 and 20
  // become 12.
  shape.folderColumns = static_cast<int>(std::clamp<std::int64_t>(metrics.folderColumns(), 3, 12));
  shape.maxPages = static_cast<int>(metrics.maxPages());
  CanvasMap result = CanvasMap::of(m_selection.surface().draft(), shape, excluding,
                                   address::itemID(m_selection.openFolder()));
  result.homePage = m_homePage;
  return result;
}

// Looked up in the draft each time, so this is empty once the item is gone even while m_focus
// still names it.
std::optional<CanvasPlace> CanvasKeyboard::focusPlace() const {
  return m_focus ? CanvasMap::locate(m_selection.surface().draft(), *m_focus) : std::nullopt;
}

bool CanvasKeyboard::focusOnFolder() const {
  return m_focus && m_selection.surface().draft().folder(*m_focus) != nullptr;
}

// Recomputes what follows from the lift or, without one, from the focus; a lift wins, because its
// target is what the next key changes. It also remembers the focus's last place and page, which
// draftChanged() and enter() fall back on. A page of -1 means that none needs showing.
void CanvasKeyboard::refresh() {
  const core::Draft& draft = m_selection.surface().draft();
  QString description;
  int shown = -1;
  if (m_lift) {
    const CanvasMap lifted = map(m_lifted);
    const QString what = m_lifted.size() > 1
                             ? QStringLiteral("%1 items lifted.").arg(m_lifted.size())
                             : QStringLiteral("Lifted.");
    const bool onPage = m_lift->container.kind() == Container::Kind::page;
    description = onPage ? QStringLiteral("%1 Drops at %2").arg(what, where(lifted, *m_lift, draft))
                         : QStringLiteral("%1 Drops in %2, place %3")
                               .arg(what, where(lifted, *m_lift, draft))
                               .arg(m_lift->index + 1);
    if (onPage) {
      shown = m_lift->container.pageIndex();
    }
  } else if (const auto place = focusPlace()) {
    // Left as it was when the focused item can't be found: draftChanged() needs the old place to
    // pick a neighbour.
    m_lastPlace = place;
    switch (place->container.kind()) {
      case Container::Kind::page: {
        m_homePage = place->container.pageIndex();
        shown = m_homePage;
        const QString at = where(map(), *place, draft);
        description = at.left(1).toUpper() + at.mid(1);
        break;
      }
      case Container::Kind::dock:
        description = QStringLiteral("In the Dock");
        break;
      case Container::Kind::shelf:
        description = QStringLiteral("On the Shelf");
        break;
      case Container::Kind::folder:
        description = QStringLiteral("In ") + where(map(), *place, draft);
        break;
    }
  }
  if (description != m_description) {
    m_description = description;
    Q_EMIT descriptionChanged();
  }
  if (shown != m_shownPage) {
    m_shownPage = shown;
    Q_EMIT shownPageChanged();
  }
}

// Keys

CanvasKeyboard::Reply CanvasKeyboard::press(int key, int modifiers) {
  // The same key can mean different things, so the lookup is told whether something is lifted and
  // whether the focus is on a folder.
  const KeyAction action = keyAction(key, modifiers, {lifted(), focusOnFolder()});
  if (action.kind == KeyAction::Kind::none) {
    return Reply::Ignored;
  }
  setActive(true);
  setShowsRing(true);
  if (action.kind == KeyAction::Kind::menu) {
    // The menu is left to the caller, told by the reply; without a focus the key is used up and
    // nothing opens.
    return m_focus ? Reply::ShowMenu : Reply::Handled;
  }
  perform(action);
  return Reply::Handled;
}

bool CanvasKeyboard::takesShortcut(int key, int modifiers) const {
  // Asks the same lookup as press(), so a key is claimed as a shortcut only when pressing it now
  // would cancel.
  return keyAction(key, modifiers, {lifted(), focusOnFolder()}).kind == KeyAction::Kind::cancel;
}

void CanvasKeyboard::perform(const KeyAction& action) {
  using Kind = KeyAction::Kind;
  // With no focus, the first key only brings one in and its own action is dropped. Moving and
  // cancelling a lift are let through because they work on the lift, not on the focus.
  if (!m_focus && action.kind != Kind::none && action.kind != Kind::moveLifted &&
      action.kind != Kind::cancel) {
    enter(m_homePage);
    return;
  }
  switch (action.kind) {
    case Kind::none:
    case Kind::menu:
      return;
    case Kind::focus:
      moveFocus(action.step, false);
      return;
    case Kind::extend:
      moveFocus(action.step, true);
      return;
    case Kind::toggle:
      // The check above has returned already if there is no focus, so reading it here is valid.
      m_selection.click(*m_focus, true);
      return;
    case Kind::selectAll:
      selectAll();
      return;
    case Kind::lift:
      lift();
      return;
    case Kind::moveLifted:
      moveLifted(action.step);
      return;
    case Kind::drop:
      drop();
      return;
    case Kind::cancel:
      cancel();
      return;
    case Kind::open:
      openFolder(false);
      return;
    case Kind::rename:
      openFolder(true);
      return;
  }
}

void CanvasKeyboard::moveFocus(KeyStep step, bool extend) {
  const auto place = focusPlace();
  if (!place) {
    enter(m_homePage);
    return;
  }
  const CanvasMap here = map();
  const auto next = here.step(*place, step, Mode::items);
  // No next place, or no item there, leaves focus and selection as they are.
  const auto id = next ? here.itemAt(*next) : std::nullopt;
  if (!id) {
    return;
  }
  if (extend) {
    const auto& selection = m_selection.selection();
    // A click with `true` toggles, so both ends are added only if not yet selected; otherwise
    // extending back over selected items would deselect them.
    if (std::find(selection.begin(), selection.end(), *m_focus) == selection.end()) {
      m_selection.click(*m_focus, true);
    }
    if (std::find(selection.begin(), selection.end(), *id) == selection.end()) {
      m_selection.click(*id, true);
    }
  }
  setFocus(id);
}

void CanvasKeyboard::selectAll() {
  const auto place = focusPlace();
  const CanvasMap here = map();
  const CanvasMap::Area* area = place ? here.area(place->container) : nullptr;
  if (area == nullptr) {
    return;
  }
  // Cleared first because the clicks below toggle: an item already selected would drop out.
  m_selection.clearSelection();
  for (const Uuid& id : area->ids) {
    m_selection.click(id, true);
  }
}

void CanvasKeyboard::lift() {
  const auto place = focusPlace();
  // A drag already under way, such as the pointer's, is left alone, since there is only one drag
  // to share.
  if (!place || m_selection.dragActive()) {
    return;
  }
  // Taken before the drag starts and with nothing left out, so the index of the focus still counts
  // the items about to be lifted.
  const CanvasMap here = map();
  const CanvasMap::Area* area = here.area(place->container);
  if (area == nullptr) {
    return;
  }
  m_lifted = m_selection.beginDrag(*m_focus);
  // The place counts the container's items without the lifted ones.
  const auto before = area->ids.begin() + place->index;
  // With A, B, C, D in the container, B and C lifted and the focus on C, the index 2 less the one
  // lifted item before it gives place 1: between A and D.
  const auto liftedBefore = std::count_if(area->ids.begin(), before, [&](const Uuid& id) {
    return std::find(m_lifted.begin(), m_lifted.end(), id) != m_lifted.end();
  });
  setLift(CanvasPlace{place->container, place->index - static_cast<int>(liftedBefore)});
}

void CanvasKeyboard::moveLifted(KeyStep step) {
  if (!m_lift) {
    return;
  }
  // At the edge, where there is no next place, the lift stays put.
  if (const auto next = map(m_lifted).step(*m_lift, step, Mode::places)) {
    setLift(next);
  }
}

void CanvasKeyboard::setLift(std::optional<CanvasPlace> place) {
  const bool wasLifted = m_lift.has_value();
  m_lift = std::move(place);
  if (m_lift) {
    // The drop target is named by the item it goes in front of; past the last item there is none,
    // and the target is the container alone.
    const auto before = map(m_lifted).itemAt(*m_lift);
    m_selection.setDropTarget(CanvasSelection::DropTarget{m_lift->container, before, std::nullopt});
  }
  // Sent when a lift starts or ends, not on each step; a step shows through the new description.
  if (wasLifted != m_lift.has_value()) {
    Q_EMIT liftChanged();
  }
  refresh();
}

void CanvasKeyboard::drop() {
  if (!m_lift) {
    return;
  }
  // Cleared before the drop, so the signals it sets off find no lift and draggingChanged() doesn't
  // report its end a second time.
  m_lift.reset();
  m_lifted.clear();
  // The same drop as a pointer's: the selection's target, its rules and its notices.
  m_selection.performDrop();
  Q_EMIT liftChanged();
  refresh();
}

void CanvasKeyboard::cancel() {
  if (!m_lift) {
    return;
  }
  // Cleared before endDrag(), for otherwise draggingChanged() would see a lift without a drag and
  // emit liftChanged() as well.
  m_lift.reset();
  m_lifted.clear();
  m_selection.endDrag();
  Q_EMIT liftChanged();
  refresh();
}

void CanvasKeyboard::draggingChanged() {
  // Whoever ended the drag (a reset of the draft, a pointer drop) ended the lift with it.
  if (m_lift && !m_selection.dragActive()) {
    m_lift.reset();
    m_lifted.clear();
    Q_EMIT liftChanged();
    refresh();
  }
}

void CanvasKeyboard::draftChanged() {
  if (m_lift && !m_dropping) {
    cancel();
  }
  if (m_focus) {
    const auto now = focusPlace();
    const bool stays =
        now && (m_dropping || (m_lastPlace && now->container == m_lastPlace->container));
    if (!stays && m_lastPlace) {
      const CanvasMap here = map();
      // The focus goes to whatever now stands at the old place: with index 4 and only 4 items
      // left, the smaller of 4 and 3 picks the last one. If the container is empty, the focus is
      // cleared only when its item has left the draft; an item that merely moved keeps it.
      const int count = here.count(m_lastPlace->container, Mode::items);
      if (count > 0) {
        setFocus(here.itemAt({m_lastPlace->container, std::min(m_lastPlace->index, count - 1)}));
      } else if (!now) {
        setFocus(std::nullopt);
      }
    } else if (!now) {
      setFocus(std::nullopt);
    }
  }
  refresh();
}

// Folders

void CanvasKeyboard::openFolder(bool rename) {
  const core::Folder* folder = m_focus ? m_selection.surface().draft().folder(*m_focus) : nullptr;
  if (folder == nullptr) {
    return;
  }
  // Noted before the folder opens, so that closing it can bring the focus back to this tile even
  // if the focus never went inside.
  m_openedFolder = folder->id;
  if (rename) {
    setRenamingFolder(QString::fromStdString(folder->id.string()));
  }
  m_selection.setOpenFolder(QString::fromStdString(folder->id.string()));
  // Opening moves the focus to the first item of the first page that has one; an empty folder, or
  // a rename, leaves it on the tile.
  if (!rename) {
    for (const core::Page& page : folder->pages) {
      if (!page.empty()) {
        setFocus(page.front().id());
        break;
      }
    }
  }
}

void CanvasKeyboard::openFolderChanged() {
  // The same signal comes when a folder opens; returning here keeps the rename that openFolder()
  // has just set.
  if (!m_selection.openFolder().isEmpty()) {
    return;
  }
  setRenamingFolder({});
  // Closed: the focus goes back from inside the popover (or from its name) to the folder's tile.
  const auto place = focusPlace();
  std::optional<Uuid> tile = m_openedFolder;
  // The folder that holds the focus takes precedence over the one opened by key, which also covers
  // a folder opened by other means.
  if (place && place->container.kind() == Container::Kind::folder) {
    tile = place->container.folderID();
  }
  m_openedFolder.reset();
  // The folder may have left the draft while it was open; then the focus isn't sent to it.
  if (tile && m_selection.surface().draft().folder(*tile) != nullptr) {
    setFocus(tile);
    setActive(true);
  }
}

// The view's side

void CanvasKeyboard::clicked(const QString& id) {
  setFocus(address::itemID(id));
  setActive(true);
  setShowsRing(false);
}

// Shows the ring and makes sure there is a focus: one that is still in the draft is kept,
// otherwise the search starts at `page` and takes the first item of the first page that has one,
// then the Dock's, then the Shelf's. If all of these are empty, the focus stays unset or stale.
void CanvasKeyboard::enter(int page) {
  setActive(true);
  setShowsRing(true);
  if (focusPlace()) {
    return;
  }
  const CanvasMap here = map();
  const int pageCount = static_cast<int>(here.pages.size());
  // A negative page, such as the -1 of shownPage(), starts at the first page.
  for (int index = std::max(page, 0); index < pageCount; ++index) {
    if (auto id = here.itemAt({Container::page(index), 0})) {
      setFocus(id);
      return;
    }
  }
  for (const Container& other : {Container::dock(), Container::shelf()}) {
    if (auto id = here.itemAt({other, 0})) {
      setFocus(id);
      return;
    }
  }
}

void CanvasKeyboard::focusMovedTo(QQuickItem* item) {
  // With no focused item at all, the active state stays as it was.
  if (item == nullptr) {
    return;
  }
  // Climbs through the parents, so an item nested anywhere inside a view marked `canvasKeys`
  // counts as part of the canvas.
  for (QQuickItem* holder = item; holder != nullptr; holder = holder->parentItem()) {
    if (holder->property("canvasKeys").toBool()) {
      setActive(true);
      return;
    }
  }
  setActive(false);
}

}  // namespace velloray::app
