#include "VellorayApp/images/IconImageProvider.h"

#include <QThread>
#include <algorithm>

#include "VellorayApp/controls/Symbols.h"
#include "VellorayApp/images/IconShape.h"
#include "VellorayApp/images/IconStore.h"
#include "VellorayApp/images/ImageAddress.h"
#include "VellorayApp/model/SampleData.h"

namespace velloray::app {

IconImageProvider::IconImageProvider(IconStore* store)
    : QQuickImageProvider(QQuickImageProvider::Image), m_store(store) {}

namespace {

// The faces drawn without a picture from the store, 120 pixels square unless asked otherwise.
constexpr int kDrawnSide = 120;

// A sample app's picture; a plain square for a symbol the table lacks.
QString sampleGlyph(const QString& symbol) {
  const QString glyph = symbolGlyph(symbol);
  return glyph.isEmpty() ? symbolGlyph(QStringLiteral("app.fill")) : glyph;
}

}  // namespace

QImage IconImageProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize) {
  const IconRequest request = ImageAddress::parseIcon(id);
  const QString& identifier = request.identifier;
  const int drawnSide = requestedSize.isValid() ? std::max(requestedSize.width(), 1) : kDrawnSide;
  QImage image;
  if (request.face == IconRequest::Face::Art) {
    const auto art = SampleData::art().constFind(identifier);
    if (art != SampleData::art().constEnd()) {
      image = artIcon(art->hue, sampleGlyph(art->symbol), Symbols::fontFamily(), drawnSide);
    }
  } else if (request.face == IconRequest::Face::Placeholder) {
    image = placeholderIcon(request.letter, drawnSide);
  } else {
    if (m_store != nullptr && QThread::currentThread() == m_store->thread()) {
      image = m_store->icons().value(identifier);
    }
    // "?…shape=rounded" asks for the icon as the home screen draws it, at the requested size.
    if (!image.isNull() && request.rounded) {
      const int side = requestedSize.isValid() ? drawnSide : image.width();
      image = roundedIcon(image, identifier, side);
    } else if (!image.isNull() && requestedSize.isValid()) {
      image = image.scaled(requestedSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
  }
  if (size != nullptr) {
    *size = image.size();
  }
  return image;
}

}  // namespace velloray::app
