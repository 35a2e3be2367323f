#include "VellorayApp/IconImageProvider.h"

#include <QThread>
#include <QUrl>

#include "VellorayApp/IconStore.h"

namespace velloray::app {

IconImageProvider::IconImageProvider(IconStore* store)
    : QQuickImageProvider(QQuickImageProvider::Image), m_store(store) {}

QImage IconImageProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize) {
  QImage image;
  if (m_store != nullptr && QThread::currentThread() == m_store->thread()) {
    const QString identifier = QUrl::fromPercentEncoding(id.section(u'?', 0, 0).toUtf8());
    image = m_store->icons().value(identifier);
  }
  if (!image.isNull() && requestedSize.isValid()) {
    image = image.scaled(requestedSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  }
  if (size != nullptr) {
    *size = image.size();
  }
  return image;
}

}  // namespace velloray::app
