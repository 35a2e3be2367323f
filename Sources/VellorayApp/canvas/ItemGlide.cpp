/*
 * Keeps item places by id for one recall each, with a single one-shot timer that empties the whole
 * record.
 */
#include "VellorayApp/canvas/ItemGlide.h"

namespace velloray::app {

ItemGlide::ItemGlide(QObject* parent) : QObject(parent) {
  m_expiry.setSingleShot(true);
  m_expiry.setInterval(kLifetimeMs);
  connect(&m_expiry, &QTimer::timeout, this, [this] { m_places.clear(); });
}

void ItemGlide::remember(const QString& itemId, QPointF place) {
  m_places.insert(itemId, place);
  // A running timer is not restarted, so places added later share the first one's deadline.
  if (!m_expiry.isActive()) {
    m_expiry.start();
  }
}

QVariant ItemGlide::recall(const QString& itemId) {
  const auto found = m_places.constFind(itemId);
  if (found == m_places.cend()) {
    return {};
  }
  const QPointF place = *found;
  m_places.erase(found);
  return place;
}

}  // namespace velloray::app
