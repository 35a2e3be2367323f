// The lists the views show — devices, pages, items of a page, the Dock, the Shelf and the
// App Library — as list models that follow the model's state by identity (see RowSyncModel).
// Rows are light copies made for display; the model's core values stay the truth.
// Main thread only.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QStringList>
#include <memory>

#include "VellorayApp/device/DeviceAccess.h"
#include "VellorayApp/model/RowSyncModel.h"
#include "VellorayCore/Backups.h"
#include "VellorayCore/HomeLayout.h"
#include "VellorayCore/Uuid.h"

namespace velloray::app {

// What a view needs of one item.
struct ItemRow {
  core::Uuid id;
  QString kind;             // "app", "folder", "widget", "webclip", "other"
  QString name;             // display name (for a widget: its owner app's name when known)
  QString identifier;       // icon identifier of apps and web clips
  QStringList folderNames;  // a folder's items' names, in order
  QString widgetSize;       // a widget's "gridSize"
  friend bool operator==(const ItemRow&, const ItemRow&) = default;

  static ItemRow from(const core::Item& item);
};
std::vector<ItemRow> itemRows(const core::Page& items);

class ItemListModel : public RowSyncModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Item lists belong to the application model.")

 public:
  enum Role {
    IdRole = Qt::UserRole + 1,
    KindRole,
    NameRole,
    IdentifierRole,
    FolderNamesRole,
    WidgetSizeRole,
  };

  using RowSyncModel::RowSyncModel;

  [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
  [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
  [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

  // Follows `items` by item id; `reset` when they replace an unrelated list.
  void setItems(const core::Page& items, bool reset = false);
  [[nodiscard]] const std::vector<ItemRow>& rows() const { return m_rows; }

 private:
  std::vector<ItemRow> m_rows;
};

// The pages, each with its own item list. Pages have no identity of their own, so a page keeps
// its row while it shares items with the page it was (or by position, when empty).
class PageListModel : public RowSyncModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The page list belongs to the application model.")

 public:
  // itemsBefore: how many items the pages before this one hold (views stagger their entrance
  // by it); kept here so that a page added or removed updates only the rows it shifts.
  enum Role { ItemsRole = Qt::UserRole + 1, ItemCountRole, ItemsBeforeRole };

  using RowSyncModel::RowSyncModel;

  [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
  [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
  [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

  void setPages(const std::vector<core::Page>& pages, bool reset = false);
  [[nodiscard]] ItemListModel* items(int page) const;

 private:
  struct Row {
    int key = 0;
    std::shared_ptr<ItemListModel> items;
    int itemCount = 0;
    int itemsBefore = 0;
    friend bool operator==(const Row& a, const Row& b) {
      return a.key == b.key && a.itemCount == b.itemCount && a.itemsBefore == b.itemsBefore;
    }
  };
  std::vector<Row> m_rows;
  int m_nextKey = 1;
};

struct LibraryRow {
  QString bundleID;
  QString name;
  friend bool operator==(const LibraryRow&, const LibraryRow&) = default;
};

class LibraryListModel : public RowSyncModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The App Library list belongs to the application model.")

 public:
  enum Role { BundleIDRole = Qt::UserRole + 1, NameRole };

  using RowSyncModel::RowSyncModel;

  [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
  [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
  [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

  void setApps(const std::vector<core::InstalledApp>& apps, bool reset = false);
  [[nodiscard]] const std::vector<LibraryRow>& rows() const { return m_rows; }

 private:
  std::vector<LibraryRow> m_rows;
};

class DeviceListModel : public RowSyncModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The device list belongs to the application model.")

 public:
  enum Role {
    IdRole = Qt::UserRole + 1,
    NameRole,
    SubtitleRole,
    ProblemRole,
    HasProblemRole,
    IsPadRole,
    SymbolRole,  // the row's system symbol
  };

  using RowSyncModel::RowSyncModel;

  [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
  [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
  [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

  void setEntries(const std::vector<DeviceEntry>& entries);

 private:
  std::vector<DeviceEntry> m_rows;
};

// The loaded device's backups, newest first; a backup's identity is its file.
class BackupListModel : public RowSyncModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The backup list belongs to the application model.")

 public:
  enum Role { DateRole = Qt::UserRole + 1, PageCountRole, ItemCountRole, SystemVersionRole };

  using RowSyncModel::RowSyncModel;

  [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
  [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
  [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

  void setBackups(const std::vector<core::BackupRecord>& backups);

 private:
  std::vector<core::BackupRecord> m_rows;
};

}  // namespace velloray::app
