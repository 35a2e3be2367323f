// A list model that follows a new list by the identity of its rows: rows that left are
// removed, rows that arrived are inserted, rows that changed place are moved and rows whose
// content changed report dataChanged. Views keep their delegates and can animate each change.
// Resetting is left for when the whole list is replaced by an unrelated one.
#pragma once

#include <QAbstractListModel>
#include <algorithm>
#include <unordered_set>
#include <vector>

namespace velloray::app {

class RowSyncModel : public QAbstractListModel {
 public:
  using QAbstractListModel::QAbstractListModel;

 protected:
  // Brings `rows` to `next`. Keys must be unique within each list. `keyOf(row)` gives a
  // hashable key; rows with equal keys and unequal values (operator==) are replaced in place.
  template <class Row, class KeyOf>
  void syncRows(std::vector<Row>& rows, std::vector<Row> next, KeyOf keyOf) {
    using Key = std::decay_t<decltype(keyOf(next.front()))>;
    std::unordered_set<Key> nextKeys;
    for (const Row& row : next) {
      nextKeys.insert(keyOf(row));
    }
    // Runs of neighbouring rows leave and arrive together, so a view pays once per run rather
    // than once per row.
    for (int last = static_cast<int>(rows.size()) - 1; last >= 0; --last) {
      if (nextKeys.contains(keyOf(rows[static_cast<size_t>(last)]))) {
        continue;
      }
      int first = last;
      while (first > 0 && !nextKeys.contains(keyOf(rows[static_cast<size_t>(first - 1)]))) {
        --first;
      }
      beginRemoveRows({}, first, last);
      rows.erase(rows.begin() + first, rows.begin() + last + 1);
      endRemoveRows();
      last = first;
    }
    std::unordered_set<Key> present;
    for (const Row& row : rows) {
      present.insert(keyOf(row));
    }
    for (size_t i = 0; i < next.size(); ++i) {
      const Key key = keyOf(next[i]);
      const int at = static_cast<int>(i);
      if (i >= rows.size() || keyOf(rows[i]) != key) {
        if (!present.contains(key)) {
          size_t end = i + 1;
          while (end < next.size() && !present.contains(keyOf(next[end]))) {
            ++end;
          }
          beginInsertRows({}, at, static_cast<int>(end) - 1);
          rows.insert(rows.begin() + at, next.begin() + at, next.begin() + static_cast<int>(end));
          endInsertRows();
          i = end - 1;
          continue;
        }
        auto found = std::find_if(rows.begin() + at + 1, rows.end(),
                                  [&](const Row& row) { return keyOf(row) == key; });
        const int from = static_cast<int>(found - rows.begin());
        beginMoveRows({}, from, from, {}, at);
        std::rotate(rows.begin() + at, found, found + 1);
        endMoveRows();
      }
      if (!(rows[i] == next[i])) {
        rows[i] = next[i];
        Q_EMIT dataChanged(index(at), index(at));
      }
    }
  }

  template <class Row>
  void resetRows(std::vector<Row>& rows, std::vector<Row> next) {
    beginResetModel();
    rows = std::move(next);
    endResetModel();
  }
};

}  // namespace velloray::app
