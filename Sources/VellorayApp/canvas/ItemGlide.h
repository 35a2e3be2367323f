// Where each item stood on screen just before the draft changed, so that its view can glide
// from there to its new place instead of jumping. An item that changes page, or goes from the
// Dock to the Shelf, gets a new view in another list: only a record kept outside the views can
// tell that view where the item came from.
//
// Views remember their place when the model announces a change (draftAnimating) and recall it
// once they stand in their new place. A recalled place is gone; places nobody recalls are
// forgotten once the change has had time to show, so a later change never glides from them.
// Main thread.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QHash>
#include <QObject>
#include <QPointF>
#include <QTimer>
#include <QVariant>

namespace velloray::app {

class ItemGlide : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  explicit ItemGlide(QObject* parent = nullptr);

  // The item's place in window coordinates before the change.
  Q_INVOKABLE void remember(const QString& itemId, QPointF place);
  // The place remembered for the item, taken out of the record; undefined when there is none.
  Q_INVOKABLE QVariant recall(const QString& itemId);
  [[nodiscard]] int remembered() const { return static_cast<int>(m_places.size()); }

  // How long a remembered place waits to be recalled.
  static constexpr int kLifetimeMs = 1000;

 private:
  QHash<QString, QPointF> m_places;
  QTimer m_expiry;
};

}  // namespace velloray::app
