// The icon store's icons for QML: "image://icon/<identifier>" (IconStore::iconSource) gives the
// icon the store holds for that bundle or web-clip identifier; anything after a "?" is ignored,
// so a view can append the store's iconRevision to ask again when the icons change. A query
// holding "shape=rounded" gets the icon clipped to its rounded square at the requested size
// (IconShape.h). "…?face=art" draws the sample's art for the identifier and
// "image://icon/?face=placeholder&letter=<letter>" the placeholder (IconStore::faceSource).
//
// The store lives on the main thread, so icons are handed out only to requests made there (the
// default for an Image); an asynchronous Image gets no picture rather than racing the model.
#pragma once

#include <QPointer>
#include <QQuickImageProvider>

#include "VellorayApp/images/ImageAddress.h"

namespace velloray::app {

class IconStore;

class IconImageProvider : public QQuickImageProvider {
 public:
  static inline const QString kName = ImageAddress::kIconProvider;

  explicit IconImageProvider(IconStore* store);

  QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;

 private:
  QPointer<IconStore> m_store;
};

}  // namespace velloray::app
