/*
 * Mirrors one draft item into cached values for QML. Setting the model or the item id recomputes
 * them all; afterwards the model's signals drive the updates. Draft and app name changes run
 * refresh, which rebuilds the descriptive values and emits one common signal, while selection,
 * drop target and keyboard focus have small checks of their own that signal only when their flag
 * flips. The entrance runs on a timer of its own, and menu is worked out at each call instead of
 * being cached.
 */
#include "VellorayApp/canvas/ItemFacts.h"

#include <QHash>
#include <QTimerEvent>
#include <algorithm>

#include "VellorayApp/canvas/ItemPresentation.h"
#include "VellorayApp/images/WallpaperImage.h"
#include "VellorayApp/model/Addresses.h"
#include "VellorayApp/model/SampleData.h"

namespace velloray::app {

using core::Item;
using core::Uuid;

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

ItemFacts::ItemFacts(QObject* parent) : QObject(parent) {}

void ItemFacts::setAppModel(AppModel* model) {
  if (model == m_model) {
    return;
  }
  // The connections below come from four different senders, so each one has to be disconnected, or
  // the old model would go on refreshing this item.
  if (m_model) {
    disconnect(m_model, nullptr, this, nullptr);
    disconnect(m_model->editor(), nullptr, this, nullptr);
    disconnect(m_model->canvas(), nullptr, this, nullptr);
    disconnect(m_model->canvas()->keyboard(), nullptr, this, nullptr);
  }
  m_model = model;
  if (m_model) {
    connect(m_model->editor(), &DraftEditor::draftChanged, this, &ItemFacts::refresh);
    connect(m_model, &AppModel::appNamesChanged, this, &ItemFacts::refresh);
    connect(m_model->canvas(), &CanvasSelection::selectionChanged, this,
            &ItemFacts::refreshSelected);
    connect(m_model->canvas(), &CanvasSelection::dropTargetChanged, this, &ItemFacts::refreshOnto);
    connect(m_model->canvas(), &CanvasSelection::popTokenChanged, this, &ItemFacts::startEntrance);
    connect(m_model->canvas()->keyboard(), &CanvasKeyboard::focusChanged, this,
            &ItemFacts::refreshFocused);
    connect(m_model->canvas()->keyboard(), &CanvasKeyboard::liftChanged, this,
            &ItemFacts::refreshFocused);
  }
  Q_EMIT appModelChanged();
  refresh();
  refreshSelected();
  refreshOnto();
  refreshFocused();
}

void ItemFacts::setOrder(int order) {
  if (order == m_order) {
    return;
  }
  m_order = order;
  Q_EMIT orderChanged();
}

void ItemFacts::startEntrance() {
  setPopped(false);
  // Order 0 waits 1 ms and order 5 waits 60 ms. Starting again while the timer runs restarts it,
  // so a second arrangement replays the entrance in full.
  m_entrance.start(std::max(1, m_order * 12), this);
}

void ItemFacts::timerEvent(QTimerEvent* event) {
  // Timer events of other ids belong to the base class.
  if (event->timerId() != m_entrance.timerId()) {
    QObject::timerEvent(event);
    return;
  }
  // A basic timer repeats until it is stopped, and the entrance needs a single shot.
  m_entrance.stop();
  setPopped(true);
}

void ItemFacts::setPopped(bool popped) {
  if (popped == m_popped) {
    return;
  }
  m_popped = popped;
  Q_EMIT poppedChanged();
}

void ItemFacts::setItemId(const QString& id) {
  if (id == m_itemId) {
    return;
  }
  m_itemId = id;
  // Parsed once here, because the selection, target and focus checks run often. It must be set
  // before the refreshes below, and it is empty when the text is no valid id.
  m_uuid = address::itemID(id);
  Q_EMIT itemIdChanged();
  refresh();
  refreshSelected();
  refreshOnto();
  refreshFocused();
}

void ItemFacts::refreshSelected() {
  const bool now =
      m_model && m_uuid &&
      std::find(m_model->canvas()->selection().begin(), m_model->canvas()->selection().end(),
                *m_uuid) != m_model->canvas()->selection().end();
  if (now != m_selected) {
    m_selected = now;
    Q_EMIT selectedChanged();
  }
}

void ItemFacts::refreshFocused() {
  const CanvasKeyboard* keyboard = m_model ? m_model->canvas()->keyboard() : nullptr;
  // Testing m_uuid first means that an item without a valid id never counts as focused.
  const bool focused = keyboard && m_uuid && keyboard->focus() == m_uuid;
  // Lifting applies to everything the keyboard's drag carries, so several items can be lifted
  // while one has the focus. A pointer drag alone does not count, since the keyboard must report a
  // lift.
  const bool lifted = keyboard && m_uuid && keyboard->lifted() && m_model->canvas()->dragging() &&
                      std::ranges::find(m_model->canvas()->dragging()->ids, *m_uuid) !=
                          m_model->canvas()->dragging()->ids.end();
  if (focused != m_focused) {
    m_focused = focused;
    Q_EMIT focusedChanged();
  }
  if (lifted != m_lifted) {
    m_lifted = lifted;
    Q_EMIT liftedChanged();
  }
}

void ItemFacts::refreshOnto() {
  // Each optional is tested before it is read: a target may exist without an `onto`, when the drop
  // would land between items.
  const bool now = m_model && m_uuid && m_model->canvas()->dropTarget() &&
                   m_model->canvas()->dropTarget()->onto &&
                   *m_model->canvas()->dropTarget()->onto == *m_uuid;
  if (now != m_onto) {
    m_onto = now;
    Q_EMIT ontoChanged();
  }
}

void ItemFacts::refresh() {
  const auto id = address::itemID(m_itemId);
  const Item* item = m_model && id ? m_model->editor()->draft().item(*id) : nullptr;
  m_exists = item != nullptr;
  // Everything is emptied first, so an item that has left the draft, or changed from a folder to
  // another kind, leaves no old values behind.
  m_kind.clear();
  m_label.clear();
  m_name.clear();
  m_identifier.clear();
  m_miniatures.clear();
  m_folderItemCount = 0;
  m_folderPages.clear();
  m_widgetTitle.clear();
  m_widgetSubtitle.clear();
  m_widgetOwners.clear();
  if (item != nullptr) {
    m_kind = qs(std::string(Item::kindName(item->kind())));
    m_label = qs(cellLabel(*item));
    m_name = qs(item->displayName());
    m_identifier = qs(item->iconIdentifier().value_or(std::string()));
    if (const core::Folder* folder = item->folder()) {
      const auto inner = folder->items();
      m_folderItemCount = static_cast<int>(inner.size());
      // Always nine slots, filled up with empty ones: four apps give four icons and five blanks.
      // An entry of another kind, such as a widget, leaves its own slot blank and later ones do
      // not move up.
      for (std::size_t i = 0; i < 9; ++i) {
        const Item* shown = i < inner.size() ? inner[i] : nullptr;
        if (shown != nullptr &&
            (shown->kind() == Item::Kind::app || shown->kind() == Item::Kind::webClip)) {
          m_miniatures << QVariant::fromValue(FolderMiniature{
              true, qs(shown->iconIdentifier().value_or(std::string())), qs(shown->displayName())});
        } else {
          m_miniatures << QVariant::fromValue(FolderMiniature{});
        }
      }
      for (const core::Page& page : folder->pages) {
        // Skipping empty pages means an index here can differ from the draft's page index: pages
        // [a], [], [b] become two lists, with b at 1.
        if (page.empty()) {
          continue;
        }
        QStringList ids;
        for (const Item& entry : page) {
          ids << qs(entry.id().string());
        }
        m_folderPages << ids;
      }
    }
    if (const core::WidgetItem* widget = item->widget()) {
      // A plain local for the lambda to capture. It is not null here, because an item is only
      // looked up when there is a model.
      AppModel* model = m_model;
      m_widgetTitle = qs(velloray::app::widgetTitle(*widget, [model](const std::string& owner) {
        return model->name(qs(owner)).toStdString();
      }));
      m_widgetSubtitle = qs(velloray::app::widgetSubtitle(*widget));
      for (const std::string& owner : widgetIconOwners(*widget)) {
        m_widgetOwners << qs(owner);
      }
    }
  }
  // Sent without comparing old and new values, unlike the flags' signals.
  Q_EMIT changed();
}

ItemMenuEntries ItemFacts::menu(const QString& container) const {
  const auto id = address::itemID(m_itemId);
  const auto place = address::container(container);
  // The result is then empty: no targets, no entry offered and no title.
  if (!m_model || !id || !place) {
    return {};
  }
  std::vector<const Item*> targets;
  QStringList targetIds;
  for (const Uuid& target : m_model->canvas()->actionTargets(*id)) {
    // Selected ids that the draft no longer holds are left out, so both lists stay in step. The
    // pointers lead into the draft and are used only within this call.
    if (const Item* item = m_model->editor()->draft().item(target)) {
      targets.push_back(item);
      targetIds << qs(target.string());
    }
  }
  const ItemMenu menu = itemMenu(targets, *place);
  // The title counts the items found, so three targets read "New Folder with 3 Items". It is
  // filled in even when newFolder is false.
  return {targetIds,       menu.moveToShelf,
          menu.moveToDock, menu.sendToLibrary,
          menu.newFolder,  QStringLiteral("New Folder with %1 Items").arg(targetIds.size())};
}

}  // namespace velloray::app
