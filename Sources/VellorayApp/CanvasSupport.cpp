/*
 * Turns the model's draft into values that QML views bind to, and turns pointer input into calls
 * on the model. A draft or metrics change makes a page rebuild its geometry, ids and status and
 * then its marker, while an item object looks its item up again by id. Drag, drop and marquee
 * calls work on the geometry of the last rebuild, and a changed drop target or selection comes
 * back through the model's signals. The model pointers become null when the model is destroyed, so
 * they are tested before use. The strip-wide rules at the end hold no model and take it as an
 * argument.
 */
#include "VellorayApp/CanvasSupport.h"

#include <QHash>
#include <QTimerEvent>
#include <algorithm>

#include "VellorayApp/ItemPresentation.h"
#include "VellorayApp/SampleData.h"
#include "VellorayApp/WallpaperImage.h"

namespace velloray::app {

using core::Container;
using core::Item;
using core::Uuid;

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

std::optional<Uuid> uuidFrom(const QString& text) { return Uuid::fromString(text.toStdString()); }

// Texts that don't parse as ids are skipped, so the result keeps the order of the input but can be
// shorter than it.
std::vector<Uuid> uuidsFrom(const QStringList& texts) {
  std::vector<Uuid> ids;
  for (const QString& text : texts) {
    if (auto id = uuidFrom(text)) {
      ids.push_back(*id);
    }
  }
  return ids;
}

QStringList textsFrom(std::span<const Uuid> ids) {
  QStringList texts;
  for (const Uuid& id : ids) {
    texts << qs(id.string());
  }
  return texts;
}

// Reads the same text forms that DropTargetWatch::update writes, so the two must change together.
// "page:2" gives page 2, while "page:x", a malformed folder id or any other text gives nullopt. A
// page number is only parsed here, not compared with the number of pages.
std::optional<Container> containerFrom(const QString& text) {
  if (text == u"dock") {
    return Container::dock();
  }
  if (text == u"shelf") {
    return Container::shelf();
  }
  if (text.startsWith(u"page:")) {
    bool ok = false;
    // 5 is the length of "page:", and the 7 used below is the length of "folder:". toInt reports
    // failure through ok, because its 0 on failure would otherwise read as the first page.
    const int index = text.mid(5).toInt(&ok);
    return ok ? std::optional(Container::page(index)) : std::nullopt;
  }
  if (text.startsWith(u"folder:")) {
    if (auto id = uuidFrom(text.mid(7))) {
      return Container::folder(*id);
    }
  }
  return std::nullopt;
}

}  // namespace

// PageCanvas

PageCanvas::PageCanvas(QObject* parent) : QObject(parent) {}

void PageCanvas::setAppModel(AppModel* model) {
  if (model == m_model) {
    return;
  }
  // The old model must be let go before the pointer is overwritten; otherwise its signals would
  // keep triggering layouts that read the new model.
  if (m_model) {
    disconnect(m_model, nullptr, this, nullptr);
  }
  m_model = model;
  if (m_model) {
    connect(m_model, &AppModel::draftChanged, this, &PageCanvas::relayout);
    connect(m_model, &AppModel::metricsChanged, this, &PageCanvas::relayout);
    connect(m_model, &AppModel::dropTargetChanged, this, &PageCanvas::updateDropState);
  }
  Q_EMIT appModelChanged();
  relayout();
}

// The index also decides whether this page holds the drop target. relayout ends by refreshing that
// state, so no separate update is needed here.
void PageCanvas::setPageIndex(int index) {
  if (index == m_pageIndex) {
    return;
  }
  m_pageIndex = index;
  Q_EMIT pageIndexChanged();
  relayout();
}

// The width has no signal of its own: relayout emits geometryChanged, which is the property's
// notifier. Returning early on an equal value spares a full layout when a binding writes the same
// size again.
void PageCanvas::setPageWidth(qreal width) {
  if (width == m_width) {
    return;
  }
  m_width = width;
  relayout();
}

void PageCanvas::setPageHeight(qreal height) {
  if (height == m_height) {
    return;
  }
  m_height = height;
  relayout();
}

// Gives a borrowed pointer into the model's draft, or null without a model or when the index is
// outside 0 to pageCount - 1. A page can be removed while this object still has its index, so
// callers must handle null. Fetch the pointer anew in each call rather than storing it, since a
// changed draft can invalidate it.
const core::Page* PageCanvas::page() const {
  if (!m_model || m_pageIndex < 0 || m_pageIndex >= m_model->pageCount()) {
    return nullptr;
  }
  return &m_model->draft().layout.pages[static_cast<std::size_t>(m_pageIndex)];
}

// Rebuilds everything derived from the page, in an order that matters: all geometry, id and status
// members are set before geometryChanged, because bindings read them back during that signal. The
// drop state comes last since the marker is placed with the new geometry.
void PageCanvas::relayout() {
  // An empty page stands in when there is none, so a missing model or page runs through the same
  // steps and leaves no old frames or ids. It is static so that the reference bound below stays
  // valid.
  static const core::Page kNone;
  const core::Page& items = page() != nullptr ? *page() : kNone;
  const core::GridMetrics metrics = m_model ? m_model->metrics() : core::GridMetrics();
  m_geometry = PageGeometry::make(items, metrics.columns(), metrics.rows(), m_width, m_height);
  m_ids.clear();
  for (const Item& item : items) {
    m_ids.push_back(item.id());
  }
  const PageStatus status = pageStatus(items, metrics);
  m_status = qs(status.text);
  m_tooFull = status.tooFull;
  Q_EMIT geometryChanged();
  updateDropState();
}

QVariantList PageCanvas::frames() const {
  QVariantList frames;
  for (const core::GridSlot& slot : m_geometry.slots) {
    const CanvasRect frame = m_geometry.frame(slot);
    frames << QRectF(frame.x, frame.y, frame.width, frame.height);
  }
  return frames;
}

QStringList PageCanvas::itemIds() const { return textsFrom(m_ids); }

// Compares containers rather than positions, so this is true both for an insertion place on the
// page and for a target onto one of its items.
bool PageCanvas::holdsDropTarget() const {
  return m_model && m_model->dropTarget() &&
         m_model->dropTarget()->container == Container::page(m_pageIndex);
}

// Without a marker this returns (0, 0), which is also a possible position, so readers have to
// check hasMarker first.
QPointF PageCanvas::marker() const {
  return m_marker ? QPointF(m_marker->x, m_marker->y) : QPointF();
}

// A marker is set only when this page holds the target and the target is an insertion. When the
// drag is over an item that would take it (onto is set), the marker stays empty and that item's
// ItemFacts reports onto instead. The signal is emitted each time, even if nothing changed for
// this page.
void PageCanvas::updateDropState() {
  m_marker.reset();
  if (holdsDropTarget() && !m_model->dropTarget()->onto && page() != nullptr) {
    m_marker = markerPosition(m_geometry, *page(), {m_model->dropTarget()->before, std::nullopt});
  }
  Q_EMIT dropStateChanged();
}

// Finds the place with the geometry of the last relayout and asks the model, item by item, whether
// the dragged things may go onto it. Gives nullopt only when there is no model or page.
std::optional<AppModel::DropTarget> PageCanvas::targetAt(qreal x, qreal y) const {
  const core::Page* items = page();
  if (!m_model || items == nullptr) {
    return std::nullopt;
  }
  AppModel* model = m_model;
  const PagePlace place = dropPlace(m_geometry, *items, {x, y},
                                    [model](const Item& item) { return model->canDrop(item); });
  return AppModel::DropTarget{Container::page(m_pageIndex), place.before, place.onto};
}

bool PageCanvas::dragMoved(qreal x, qreal y) {
  if (!m_model || !m_model->dragging()) {
    return false;
  }
  // Comparing first keeps pointer moves within the same place from reaching the model. The result
  // is true even then, as it tells whether a drag is in progress and not whether the target
  // changed.
  if (auto target = targetAt(x, y); target && target != m_model->dropTarget()) {
    m_model->setDropTarget(std::move(target));
  }
  return true;
}

void PageCanvas::dragLeft() {
  // The next page may be entered before this one is left. The target then already belongs to that
  // page, and clearing it here would lose it.
  if (holdsDropTarget()) {
    m_model->setDropTarget(std::nullopt);
  }
}

bool PageCanvas::dropped(qreal x, qreal y) {
  if (!m_model || !m_model->dragging()) {
    return false;
  }
  // performDrop takes no position, so the target has to be stored in the model first. It is
  // computed again from the drop point instead of relying on the last move; if the page is gone,
  // an earlier target is cleared.
  m_model->setDropTarget(targetAt(x, y));
  m_model->performDrop();
  return true;
}

void PageCanvas::clearSelection() {
  if (m_model) {
    m_model->clearSelection();
  }
}

// The caller keeps the marquee's state: it passes the selection from the start of the marquee each
// time, and feeds the returned list back as hitSoFar. Without a model or page that list comes back
// unchanged, so the marquee can go on.
QStringList PageCanvas::marqueeMoved(QPointF start, qreal x, qreal y, bool extend,
                                     const QStringList& startSelection,
                                     const QStringList& hitSoFar) {
  const core::Page* items = page();
  if (!m_model || items == nullptr) {
    return hitSoFar;
  }
  const CanvasRect marquee = CanvasRect::spanning({start.x(), start.y()}, {x, y});
  const std::vector<Uuid> hits = marqueeHits(m_geometry, *items, marquee);
  std::vector<Uuid> selection;
  std::vector<Uuid> everHit = uuidsFrom(hitSoFar);
  // With extend, items stay selected after the marquee has moved off them. Starting from A, a step
  // that hits B and a later one that hits just C give everHit B, C and selection A, B, C. Without
  // extend the later step leaves C alone.
  if (extend) {
    everHit = marqueeSelection(everHit, hits, true);
    selection = marqueeSelection(uuidsFrom(startSelection), everHit, true);
  } else {
    everHit = hits;
    selection = hits;
  }
  // The model's selection changes only through its own operations: clear, then add in order.
  if (textsFrom(selection) != m_model->selectionList()) {
    m_model->clearSelection();
    for (const Uuid& id : selection) {
      m_model->click(id, true);
    }
  }
  return textsFrom(everHit);
}

// ItemFacts

ItemFacts::ItemFacts(QObject* parent) : QObject(parent) {}

void ItemFacts::setAppModel(AppModel* model) {
  if (model == m_model) {
    return;
  }
  if (m_model) {
    disconnect(m_model, nullptr, this, nullptr);
  }
  m_model = model;
  if (m_model) {
    connect(m_model, &AppModel::draftChanged, this, &ItemFacts::refresh);
    connect(m_model, &AppModel::appNamesChanged, this, &ItemFacts::refresh);
    connect(m_model, &AppModel::selectionChanged, this, &ItemFacts::refreshSelected);
    connect(m_model, &AppModel::dropTargetChanged, this, &ItemFacts::refreshOnto);
    connect(m_model, &AppModel::popTokenChanged, this, &ItemFacts::startEntrance);
  }
  // The three refreshes run after the switch because the new model may have sent its signals long
  // before. With a null model they reset the facts, selected and onto.
  Q_EMIT appModelChanged();
  refresh();
  refreshSelected();
  refreshOnto();
}

void ItemFacts::setOrder(int order) {
  if (order == m_order) {
    return;
  }
  m_order = order;
  Q_EMIT orderChanged();
}

// Order 5 waits 60 ms, and order 0 waits 1 ms. Starting a running timer restarts it, so a second
// arrangement during the wait begins the entrance again while popped stays false.
void ItemFacts::startEntrance() {
  setPopped(false);
  m_entrance.start(std::max(1, m_order * 12), this);
}

void ItemFacts::timerEvent(QTimerEvent* event) {
  if (event->timerId() != m_entrance.timerId()) {
    QObject::timerEvent(event);
    return;
  }
  // A basic timer repeats until stopped, so it is stopped on its first tick. The id test has to
  // come before this, because stopping clears the id.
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
  // The parsed id is kept for the selection and drop target checks, which run often during a drag.
  // Text that isn't a valid id leaves it empty, so the item counts as neither selected nor onto.
  m_uuid = uuidFrom(id);
  Q_EMIT itemIdChanged();
  refresh();
  refreshSelected();
  refreshOnto();
}

void ItemFacts::refreshSelected() {
  const bool now = m_model && m_uuid &&
                   std::find(m_model->selection().begin(), m_model->selection().end(), *m_uuid) !=
                       m_model->selection().end();
  if (now != m_selected) {
    m_selected = now;
    Q_EMIT selectedChanged();
  }
}

// Runs for every drop target change but emits only when this item gains or loses the target, so
// moving from one item to another notifies just those two.
void ItemFacts::refreshOnto() {
  const bool now = m_model && m_uuid && m_model->dropTarget() && m_model->dropTarget()->onto &&
                   *m_model->dropTarget()->onto == *m_uuid;
  if (now != m_onto) {
    m_onto = now;
    Q_EMIT ontoChanged();
  }
}

// All facts are cleared before any are filled in. An item that left the draft, or an id that now
// names another kind of item, therefore keeps nothing from before. Then changed is emitted once,
// after the last member is set.
void ItemFacts::refresh() {
  const auto id = uuidFrom(m_itemId);
  const Item* item = m_model && id ? m_model->draft().item(*id) : nullptr;
  m_exists = item != nullptr;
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
      // A folder always gives nine entries, so an entry's index is its position in the preview.
      // With four apps there are four maps and five empty values; a widget in second place leaves
      // the second entry empty and the later ones don't move up.
      for (std::size_t i = 0; i < 9; ++i) {
        const Item* shown = i < inner.size() ? inner[i] : nullptr;
        if (shown != nullptr &&
            (shown->kind() == Item::Kind::app || shown->kind() == Item::Kind::webClip)) {
          m_miniatures << QVariantMap{
              {QStringLiteral("identifier"), qs(shown->iconIdentifier().value_or(std::string()))},
              {QStringLiteral("name"), qs(shown->displayName())}};
        } else {
          m_miniatures << QVariant();
        }
      }
      // Empty pages are left out, so an index in this list is not the folder's own page index:
      // pages with A, nothing and B give two lists, and B's has index 1.
      for (const core::Page& page : folder->pages) {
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
      AppModel* model = m_model;
      // The namespace is spelled out because the member function widgetTitle would otherwise hide
      // the free function. Names come from the model, which is why appNamesChanged also leads to
      // refresh. The model can't be null here, as the item was found in its draft.
      m_widgetTitle = qs(velloray::app::widgetTitle(*widget, [model](const std::string& owner) {
        return model->name(qs(owner)).toStdString();
      }));
      m_widgetSubtitle = qs(velloray::app::widgetSubtitle(*widget));
      for (const std::string& owner : widgetIconOwners(*widget)) {
        m_widgetOwners << qs(owner);
      }
    }
  }
  Q_EMIT changed();
}

// An unreadable container, an invalid item id or no model gives an empty map, so callers can't
// count on the keys being present.
QVariantMap ItemFacts::menu(const QString& container) const {
  const auto id = uuidFrom(m_itemId);
  const auto place = containerFrom(container);
  if (!m_model || !id || !place) {
    return {};
  }
  std::vector<const Item*> targets;
  QStringList targetIds;
  // The menu can act on several items, as the model decides for this one. Ids no longer in the
  // draft are dropped from both lists together, so the count in the title matches the targets
  // returned: three ids left give "New Folder with 3 Items".
  for (const Uuid& target : m_model->actionTargets(*id)) {
    if (const Item* item = m_model->draft().item(target)) {
      targets.push_back(item);
      targetIds << qs(target.string());
    }
  }
  const ItemMenu menu = itemMenu(targets, *place);
  return {
      {QStringLiteral("targets"), targetIds},
      {QStringLiteral("moveToShelf"), menu.moveToShelf},
      {QStringLiteral("moveToDock"), menu.moveToDock},
      {QStringLiteral("sendToLibrary"), menu.sendToLibrary},
      {QStringLiteral("newFolder"), menu.newFolder},
      {QStringLiteral("newFolderTitle"),
       QStringLiteral("New Folder with %1 Items").arg(targetIds.size())},
  };
}

// DropTargetWatch

void DropTargetWatch::setAppModel(AppModel* model) {
  if (model == m_model) {
    return;
  }
  if (m_model) {
    disconnect(m_model, nullptr, this, nullptr);
  }
  m_model = model;
  if (m_model) {
    connect(m_model, &AppModel::dropTargetChanged, this, &DropTargetWatch::update);
  }
  Q_EMIT appModelChanged();
  update();
}

// Builds the text first and compares it with the last one, so a drag that moves within one
// container emits nothing. No target gives the empty text.
void DropTargetWatch::update() {
  QString container;
  if (m_model && m_model->dropTarget()) {
    const Container& place = m_model->dropTarget()->container;
    switch (place.kind()) {
      case Container::Kind::page:
        container = QStringLiteral("page:%1").arg(place.pageIndex());
        break;
      case Container::Kind::folder:
        container = QStringLiteral("folder:") + qs(place.folderID().string());
        break;
      case Container::Kind::dock:
        container = QStringLiteral("dock");
        break;
      case Container::Kind::shelf:
        container = QStringLiteral("shelf");
        break;
    }
  }
  if (container != m_container) {
    m_container = container;
    Q_EMIT containerChanged();
  }
}

// CanvasRules

QString CanvasRules::glyph(const QString& symbol) {
  // Material Icons draws a ligature's glyph for the name's text.
  static const QHash<QString, QString> kGlyphs = {
      {QStringLiteral("airplane"), QStringLiteral("flight")},
      {QStringLiteral("alarm.fill"), QStringLiteral("alarm")},
      {QStringLiteral("bag.fill"), QStringLiteral("shopping_bag")},
      {QStringLiteral("bolt.fill"), QStringLiteral("bolt")},
      {QStringLiteral("books.vertical.fill"), QStringLiteral("menu_book")},
      {QStringLiteral("bubble.left.fill"), QStringLiteral("chat_bubble")},
      {QStringLiteral("calendar"), QStringLiteral("calendar_today")},
      {QStringLiteral("camera.fill"), QStringLiteral("photo_camera")},
      {QStringLiteral("car.fill"), QStringLiteral("directions_car")},
      {QStringLiteral("character.bubble.fill"), QStringLiteral("translate")},
      {QStringLiteral("chart.line.uptrend.xyaxis"), QStringLiteral("show_chart")},
      {QStringLiteral("checklist"), QStringLiteral("checklist")},
      {QStringLiteral("cloud.sun.fill"), QStringLiteral("wb_sunny")},
      {QStringLiteral("creditcard.fill"), QStringLiteral("credit_card")},
      {QStringLiteral("cup.and.saucer.fill"), QStringLiteral("local_cafe")},
      {QStringLiteral("dice.fill"), QStringLiteral("casino")},
      {QStringLiteral("envelope.fill"), QStringLiteral("email")},
      {QStringLiteral("figure.run"), QStringLiteral("directions_run")},
      {QStringLiteral("flame.fill"), QStringLiteral("local_fire_department")},
      {QStringLiteral("folder.fill"), QStringLiteral("folder")},
      {QStringLiteral("fork.knife"), QStringLiteral("restaurant")},
      {QStringLiteral("gamecontroller.fill"), QStringLiteral("sports_esports")},
      {QStringLiteral("gearshape.fill"), QStringLiteral("settings")},
      {QStringLiteral("gift.fill"), QStringLiteral("card_giftcard")},
      {QStringLiteral("globe.americas.fill"), QStringLiteral("public")},
      {QStringLiteral("heart.fill"), QStringLiteral("favorite")},
      {QStringLiteral("house.fill"), QStringLiteral("home")},
      {QStringLiteral("key.fill"), QStringLiteral("vpn_key")},
      {QStringLiteral("leaf.fill"), QStringLiteral("eco")},
      {QStringLiteral("lightbulb.fill"), QStringLiteral("lightbulb")},
      {QStringLiteral("location.fill"), QStringLiteral("near_me")},
      {QStringLiteral("map.fill"), QStringLiteral("map")},
      {QStringLiteral("mic.fill"), QStringLiteral("mic")},
      {QStringLiteral("moon.stars.fill"), QStringLiteral("nights_stay")},
      {QStringLiteral("music.note"), QStringLiteral("music_note")},
      {QStringLiteral("newspaper.fill"), QStringLiteral("article")},
      {QStringLiteral("note.text"), QStringLiteral("notes")},
      {QStringLiteral("paintbrush.pointed.fill"), QStringLiteral("brush")},
      {QStringLiteral("pawprint.fill"), QStringLiteral("pets")},
      {QStringLiteral("phone.fill"), QStringLiteral("phone")},
      {QStringLiteral("photo.fill"), QStringLiteral("photo")},
      {QStringLiteral("play.tv.fill"), QStringLiteral("live_tv")},
      {QStringLiteral("plus.forwardslash.minus"), QStringLiteral("calculate")},
      {QStringLiteral("puzzlepiece.fill"), QStringLiteral("extension")},
      {QStringLiteral("qrcode.viewfinder"), QStringLiteral("qr_code_scanner")},
      {QStringLiteral("safari.fill"), QStringLiteral("explore")},
      {QStringLiteral("star.fill"), QStringLiteral("star")},
      {QStringLiteral("waveform"), QStringLiteral("graphic_eq")},
      {QStringLiteral("square.dashed"), QStringLiteral("crop_free")},
      {QStringLiteral("plus"), QStringLiteral("add")},
      {QStringLiteral("ellipsis"), QStringLiteral("more_horiz")},
      {QStringLiteral("ellipsis.circle"), QStringLiteral("more_horiz")},
      {QStringLiteral("folder"), QStringLiteral("folder")},
      {QStringLiteral("square.grid.2x2"), QStringLiteral("apps")},
      {QStringLiteral("app.fill"), QStringLiteral("crop_square")},
  };
  // An unlisted symbol gets the plain square, so a new symbol needs a table entry to be drawn as
  // itself.
  return kGlyphs.value(symbol, QStringLiteral("crop_square"));
}

QString CanvasRules::symbolFont() { return QStringLiteral("Material Icons"); }

QSizeF CanvasRules::pageSize(AppModel* model, qreal availableHeight) {
  // An available height of 888 leaves 844, and with the fallback screen the width is then 390.
  // Anything below 344 gives the minimum of 300, so the page can be taller than the space offered.
  const qreal height = std::max(availableHeight - 44, 300.0);
  const core::GridMetrics metrics = model != nullptr ? model->metrics() : core::GridMetrics();
  const double screenWidth = metrics.screenWidth().value_or(390);
  const double screenHeight = metrics.screenHeight().value_or(844);
  // The test for a positive height avoids dividing by zero when the device reports one; the
  // fallback ratio is used then.
  return {screenHeight > 0 ? screenWidth * height / screenHeight : 390 * height / 844, height};
}

QString CanvasRules::wallpaperSource(AppModel* model) {
  std::u32string udid;
  if (model != nullptr && model->info()) {
    // The palette function takes whole code points, so the text is converted from UTF-8 instead of
    // being copied byte by byte. Without device information the string stays empty.
    const QList<uint> scalars = QString::fromStdString(model->info()->udid).toUcs4();
    udid.assign(scalars.begin(), scalars.end());
  }
  return QStringLiteral("image://%1/%2")
      .arg(WallpaperImageProvider::kName)
      .arg(Wallpaper::paletteIndex(udid));
}

QRectF CanvasRules::wallpaperFrame(qreal pageWidth, qreal pageHeight) {
  // Positive margins move the origin to negative coordinates: with m on each side, x and y become
  // -m, and width and height grow by 2m.
  return QRectF(0, 0, pageWidth, pageHeight).marginsAdded(QMarginsF(kWallpaperShadowMargins));
}

int CanvasRules::folderColumns(AppModel* model) {
  const std::int64_t columns = model != nullptr ? model->metrics().folderColumns() : 3;
  // There is an upper limit as well: 2 becomes 3, 5 stays 5 and 20 becomes 12. Clamping happens in
  // 64 bits before the cast, so a very large reported value can't wrap around in an int.
  return static_cast<int>(std::clamp<std::int64_t>(columns, 3, 12));
}

}  // namespace velloray::app
