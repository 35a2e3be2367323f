#include "VellorayApp/IconImageProvider.h"

#include <QThread>
#include <QUrl>

#include "VellorayApp/AppModel.h"

namespace velloray::app {

IconImageProvider::IconImageProvider(AppModel* model)
    : QQuickImageProvider(QQuickImageProvider::Image), m_model(model) {}

QImage IconImageProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize) {
  QImage image;
  if (m_model != nullptr && QThread::currentThread() == m_model->thread()) {
    const QString identifier = QUrl::fromPercentEncoding(id.section(u'?', 0, 0).toUtf8());
    image = m_model->icons().value(identifier);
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
