/*
 * Answers QML image requests from the icons in the store, either scaled or cut to the rounded
 * shape. A request on another thread or for an unknown identifier leaves the image null, and both
 * drawing steps are then skipped.
 */
#include "VellorayApp/IconImageProvider.h"

#include <QThread>
#include <QUrl>
#include <algorithm>

#include "VellorayApp/IconShape.h"
#include "VellorayApp/IconStore.h"

namespace velloray::app {

IconImageProvider::IconImageProvider(IconStore* store)
    : QQuickImageProvider(QQuickImageProvider::Image), m_store(store) {}

QImage IconImageProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize) {
  QImage image;
  if (m_store != nullptr && QThread::currentThread() == m_store->thread()) {
    // Splitting comes before decoding, so a "%3F" inside an identifier is not taken for the start
    // of the query.
    const QString identifier = QUrl::fromPercentEncoding(id.section(u'?', 0, 0).toUtf8());
    image = m_store->icons().value(identifier);
  }
  // "?…shape=rounded" asks for the icon as the home screen draws it, at the requested size.
  if (!image.isNull() && id.section(u'?', 1).contains(u"shape=rounded")) {
    const QString identifier = QUrl::fromPercentEncoding(id.section(u'?', 0, 0).toUtf8());
    // A width of 0 still counts as valid, hence the minimum of 1.
    const int side = requestedSize.isValid() ? std::max(requestedSize.width(), 1) : image.width();
    image = roundedIcon(image, identifier, side);
  } else if (!image.isNull() && requestedSize.isValid()) {
    image = image.scaled(requestedSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  }
  if (size != nullptr) {
    *size = image.size();
  }
  return image;
}

}  // namespace velloray::app
