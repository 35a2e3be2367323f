// The model's icons for QML: "image://icon/<identifier>" gives the icon the model holds for
// that bundle or web-clip identifier; anything after a "?" is ignored, so a view can append
// the model's iconRevision to ask again when the icons change. A query holding "shape=rounded"
// gets the icon clipped to its rounded square at the requested size (IconShape.h).
//
// The model lives on the main thread, so icons are handed out only to requests made there (the
// default for an Image); an asynchronous Image gets no picture rather than racing the model.
#pragma once

#include <QPointer>
#include <QQuickImageProvider>

namespace velloray::app {

class AppModel;

class IconImageProvider : public QQuickImageProvider {
 public:
  static inline const QString kName = QStringLiteral("icon");

  explicit IconImageProvider(AppModel* model);

  QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;

 private:
  QPointer<AppModel> m_model;
};

}  // namespace velloray::app
