/*
 * Turns core layout, app, device and backup values into rows that Qt views read by role. Each
 * setter builds or takes a complete new row list and hands it to the base class, which either
 * resets the model or works out the removes, inserts, moves and changes by key; the data methods
 * then read from those stored rows. Pages are the one nested case: a page row holds its own item
 * list, so setPages first settles the page rows and then updates the items inside each of them.
 */
#include "VellorayApp/model/ListModels.h"

#include <QDateTime>
#include <QTimeZone>
#include <unordered_map>
#include <unordered_set>

#include "VellorayApp/window/WindowRules.h"

using namespace Qt::StringLiterals;

namespace velloray::app {

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

// Guards each data method before it indexes its vector. The sign is checked before the cast
// because a negative row cast to size_t would become a huge number. An index with a parent is
// refused, since these lists are flat.
bool validRow(const QModelIndex& index, size_t count) {
  return index.isValid() && !index.parent().isValid() && index.row() >= 0 &&
         static_cast<size_t>(index.row()) < count;
}

}  // namespace

// Fields that don't apply to the item's kind stay empty: folderNames is filled just for folders
// and widgetSize just for widgets. Since rows are compared field by field, renaming an item inside
// a folder changes the folder's own row and so reaches the views.
ItemRow ItemRow::from(const core::Item& item) {
  ItemRow row;
  row.id = item.id();
  row.kind = qs(std::string(core::Item::kindName(item.kind())));
  row.name = qs(item.displayName());
  row.identifier = qs(item.iconIdentifier().value_or(std::string()));
  if (const core::Folder* folder = item.folder()) {
    for (const core::Item* inner : folder->items()) {
      row.folderNames.append(qs(inner->displayName()));
    }
  }
  if (const core::WidgetItem* widget = item.widget()) {
    row.widgetSize = qs(std::string(core::WidgetItem::rawValue(widget->size())));
  }
  return row;
}

std::vector<ItemRow> itemRows(const core::Page& items) {
  std::vector<ItemRow> rows;
  rows.reserve(items.size());
  for (const core::Item& item : items) {
    rows.push_back(ItemRow::from(item));
  }
  return rows;
}

// Items

int ItemListModel::rowCount(const QModelIndex& parent) const {
  // A flat list has no children, so a valid parent must answer 0; otherwise tree-aware views would
  // see the whole list again under each row.
  return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant ItemListModel::data(const QModelIndex& index, int role) const {
  if (!validRow(index, m_rows.size())) {
    return {};
  }
  const ItemRow& row = m_rows[static_cast<size_t>(index.row())];
  switch (role) {
    case IdRole:
      return qs(row.id.string());
    case KindRole:
      return row.kind;
    case Qt::DisplayRole:
    case NameRole:
      return row.name;
    case IdentifierRole:
      return row.identifier;
    case FolderNamesRole:
      return row.folderNames;
    case WidgetSizeRole:
      return row.widgetSize;
    default:
      return {};
  }
}

QHash<int, QByteArray> ItemListModel::roleNames() const {
  // This replaces Qt's default names, so QML delegates reach the text as "name" and not as
  // "display". Delegates bind to these strings, so renaming one here breaks them without a compile
  // error.
  return {{IdRole, "itemId"},
          {KindRole, "kind"},
          {NameRole, "name"},
          {IdentifierRole, "identifier"},
          {FolderNamesRole, "folderNames"},
          {WidgetSizeRole, "widgetSize"}};
}

void ItemListModel::setItems(const core::Page& items, bool reset) {
  std::vector<ItemRow> next = itemRows(items);
  if (reset) {
    resetRows(m_rows, std::move(next));
    return;
  }
  // The id is the key, so an item with the same id and a new name is updated in place, while an
  // equal-looking item with another id is removed and inserted.
  syncRows(m_rows, std::move(next), [](const ItemRow& row) { return row.id; });
}

// Pages

int PageListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant PageListModel::data(const QModelIndex& index, int role) const {
  if (!validRow(index, m_rows.size())) {
    return {};
  }
  const Row& row = m_rows[static_cast<size_t>(index.row())];
  switch (role) {
    case ItemsRole:
      // The cast makes the variant hold a plain QObject pointer, which QML can use as a nested
      // model. The row keeps ownership.
      return QVariant::fromValue(static_cast<QObject*>(row.items.get()));
    case ItemCountRole:
      return row.itemCount;
    case ItemsBeforeRole:
      return row.itemsBefore;
    default:
      return {};
  }
}

QHash<int, QByteArray> PageListModel::roleNames() const {
  return {{ItemsRole, "items"}, {ItemCountRole, "itemCount"}, {ItemsBeforeRole, "itemsBefore"}};
}

// The returned list is borrowed and is null for a page out of range. It lives while a page row
// holds it; a reset replaces every list, so don't keep the pointer across one.
ItemListModel* PageListModel::items(int page) const {
  if (page < 0 || static_cast<size_t>(page) >= m_rows.size()) {
    return nullptr;
  }
  return m_rows[static_cast<size_t>(page)].items.get();
}

void PageListModel::setPages(const std::vector<core::Page>& pages, bool reset) {
  // Each new row takes a fresh key, which is never handed out again by this model, so a new page
  // can't be mistaken for a removed one. The shared_ptr owns the list, so the list must have no
  // QObject parent that would delete it too.
  auto makeRow = [this](int itemCount) {
    auto items = std::make_shared<ItemListModel>();
    items->setParent(nullptr);
    return Row{m_nextKey++, std::move(items), itemCount, 0};
  };
  if (reset) {
    std::vector<Row> next;
    // Running total of items on earlier pages: pages of 3, 0 and 5 items get itemsBefore 0, 3 and
    // 3.
    int before = 0;
    for (const core::Page& page : pages) {
      next.push_back(makeRow(static_cast<int>(page.size())));
      next.back().itemsBefore = before;
      before += next.back().itemCount;
      next.back().items->setItems(page, true);
    }
    resetRows(m_rows, std::move(next));
    return;
  }

  // Match every new page to the unmatched old page it shares most items with; pages left over
  // (empty ones, or pages whose items all changed) keep the old row at the same position.
  std::unordered_map<core::Uuid, size_t> oldPageOf;
  for (size_t i = 0; i < m_rows.size(); ++i) {
    for (const ItemRow& item : m_rows[i].items->rows()) {
      oldPageOf[item.id] = i;
    }
  }
  std::vector<std::optional<size_t>> match(pages.size());
  std::vector<bool> taken(m_rows.size(), false);
  // Pages choose in order, and an old page can be taken once. With old pages {1,2,3} and {4} and
  // new pages {1} and {2,3,4}, the first new page takes old page 0 through item 1; the second
  // shares two items with that page, but it is taken, so it gets old page 1 through item 4.
  for (size_t p = 0; p < pages.size(); ++p) {
    std::unordered_map<size_t, int> overlap;
    for (const core::Item& item : pages[p]) {
      if (auto found = oldPageOf.find(item.id()); found != oldPageOf.end()) {
        ++overlap[found->second];
      }
    }
    std::optional<size_t> best;
    for (const auto& [old, count] : overlap) {
      // On equal counts the lower old index wins. Without this the choice would depend on the hash
      // map's iteration order, and pages could swap rows from run to run.
      if (!taken[old] &&
          (!best || count > overlap[*best] || (count == overlap[*best] && old < *best))) {
        best = old;
      }
    }
    if (best) {
      match[p] = best;
      taken[*best] = true;
    }
  }
  // This needs its own pass after all overlap matches are made; done in the loop above, an empty
  // page could claim by position a row that a later page shares items with.
  for (size_t p = 0; p < pages.size(); ++p) {
    if (!match[p] && p < m_rows.size() && !taken[p]) {
      match[p] = p;
      taken[p] = true;
    }
  }
  std::vector<Row> next;
  next.reserve(pages.size());
  int before = 0;
  for (size_t p = 0; p < pages.size(); ++p) {
    // Copying an old row copies its key and shares its item list, which is what lets a view keep
    // the page. A page without a match starts with an empty list that is filled after the row is
    // inserted.
    Row row = match[p] ? m_rows[*match[p]] : makeRow(0);
    row.itemCount = static_cast<int>(pages[p].size());
    row.itemsBefore = before;
    before += row.itemCount;
    next.push_back(std::move(row));
  }
  // Row equality leaves out the list pointer, so a change inside a page is reported here just when
  // it alters itemCount or itemsBefore. Views can hear of the new count before the page's own list
  // has changed.
  syncRows(m_rows, next, [](const Row& row) { return row.key; });
  // Items follow inside each page's own list, so moves within and between pages stay rows.
  for (size_t p = 0; p < pages.size(); ++p) {
    m_rows[p].items->setItems(pages[p]);
  }
}

// App Library

int LibraryListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant LibraryListModel::data(const QModelIndex& index, int role) const {
  if (!validRow(index, m_rows.size())) {
    return {};
  }
  const LibraryRow& row = m_rows[static_cast<size_t>(index.row())];
  switch (role) {
    case BundleIDRole:
      return row.bundleID;
    case Qt::DisplayRole:
    case NameRole:
      return row.name;
    default:
      return {};
  }
}

QHash<int, QByteArray> LibraryListModel::roleNames() const {
  return {{BundleIDRole, "bundleID"}, {NameRole, "name"}};
}

void LibraryListModel::setApps(const std::vector<core::InstalledApp>& apps, bool reset) {
  std::vector<LibraryRow> next;
  // The first entry for an identifier wins and a later one's name is ignored. Syncing needs unique
  // keys, so repeats must be gone before it.
  std::unordered_set<QString> seen;
  for (const core::InstalledApp& app : apps) {
    // A bundle identifier names one row, even if a list repeats it.
    if (seen.insert(qs(app.bundleID)).second) {
      next.push_back(LibraryRow{qs(app.bundleID), qs(app.name)});
    }
  }
  if (reset) {
    resetRows(m_rows, std::move(next));
    return;
  }
  syncRows(m_rows, std::move(next), [](const LibraryRow& row) { return row.bundleID; });
}

// Devices

int DeviceListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant DeviceListModel::data(const QModelIndex& index, int role) const {
  if (!validRow(index, m_rows.size())) {
    return {};
  }
  const DeviceEntry& entry = m_rows[static_cast<size_t>(index.row())];
  switch (role) {
    case IdRole:
      return qs(entry.id);
    case Qt::DisplayRole:
    case NameRole:
      return qs(entry.info.name);
    case SubtitleRole:
      // Subtitle and symbol are worked out from the entry at each read rather than stored, so they
      // follow whenever the entry is replaced.
      return window::deviceSubtitle(entry);
    case SymbolRole:
      return window::deviceSymbol(entry);
    case ProblemRole:
      // No problem and a problem with empty text both read as an empty string here; HasProblemRole
      // tells them apart.
      return entry.problem ? qs(*entry.problem) : QString();
    case HasProblemRole:
      return entry.problem.has_value();
    case IsPadRole:
      return entry.info.isPad();
    default:
      return {};
  }
}

QHash<int, QByteArray> DeviceListModel::roleNames() const {
  return {{IdRole, "deviceId"},           {NameRole, "name"},
          {SubtitleRole, "subtitle"},     {ProblemRole, "problem"},
          {HasProblemRole, "hasProblem"}, {IsPadRole, "isPad"},
          {SymbolRole, "symbol"}};
}

void DeviceListModel::setEntries(const std::vector<DeviceEntry>& entries) {
  // Entry ids must be unique within the list, as they are the sync keys. There is no reset path:
  // even a wholly different list arrives as removes and inserts.
  syncRows(m_rows, entries, [](const DeviceEntry& entry) { return entry.id; });
}

// Backups

int BackupListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant BackupListModel::data(const QModelIndex& index, int role) const {
  if (!validRow(index, m_rows.size())) {
    return {};
  }
  const core::BackupRecord& row = m_rows[static_cast<size_t>(index.row())];
  switch (role) {
    case DateRole: {
      // Anything finer than a millisecond is dropped, and the result is in UTC, so a view must
      // convert it to show local time.
      const auto ms =
          std::chrono::duration_cast<std::chrono::milliseconds>(row.date.time_since_epoch());
      return QDateTime::fromMSecsSinceEpoch(ms.count(), Qt::UTC);
    }
    case PageCountRole:
      return static_cast<int>(row.pageCount);
    case ItemCountRole:
      return static_cast<int>(row.itemCount);
    case SystemVersionRole:
      return qs(row.systemVersion);
    default:
      return {};
  }
}

QHash<int, QByteArray> BackupListModel::roleNames() const {
  return {{DateRole, "date"},
          {PageCountRole, "pageCount"},
          {ItemCountRole, "itemCount"},
          {SystemVersionRole, "systemVersion"}};
}

void BackupListModel::setBackups(const std::vector<core::BackupRecord>& backups) {
  // Rows keep the order given; nothing is sorted here, so the caller decides which backup comes
  // first.
  syncRows(m_rows, backups, [](const core::BackupRecord& record) { return record.url.string(); });
}

}  // namespace velloray::app
