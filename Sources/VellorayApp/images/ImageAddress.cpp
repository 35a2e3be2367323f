#include "VellorayApp/images/ImageAddress.h"

#include <QUrl>
#include <QUrlQuery>

namespace velloray::app {

namespace {

QString prefix(const QString& provider) { return QStringLiteral("image://") + provider + u'/'; }

// Everything but the unreserved characters is encoded, so the engine's URL parsing leaves the
// text as it was, whatever the identifier holds.
QString encoded(const QString& text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); }

QString pair(const QString& key, const QString& value) { return key + u'=' + value; }

}  // namespace

QString ImageAddress::icon(const IconRequest& request) {
  const QString start = prefix(kIconProvider);
  switch (request.face) {
    case IconRequest::Face::Placeholder:
      return start + u'?' + pair(kFaceKey, kPlaceholderFace) + u'&' +
             pair(kLetterKey, encoded(request.letter));
    case IconRequest::Face::Art:
      return start + encoded(request.identifier) + u'?' + pair(kFaceKey, kArtFace);
    case IconRequest::Face::Icon:
      break;
  }
  const QString revision = QString::number(request.revision);
  if (request.rounded) {
    return start + encoded(request.identifier) + u'?' + pair(kShapeKey, kRoundedShape) + u'&' +
           pair(kRevisionKey, revision);
  }
  return start + encoded(request.identifier) + u'?' + revision;
}

IconRequest ImageAddress::parseIcon(const QString& id) {
  // The engine may have decoded some of the address already; what it left encoded is decoded
  // here, once.
  const qsizetype mark = id.indexOf(u'?');
  const QString path = mark < 0 ? id : id.left(mark);
  const QString queryText = mark < 0 ? QString() : id.mid(mark + 1);
  const QUrlQuery query(queryText);

  IconRequest request;
  request.identifier = QUrl::fromPercentEncoding(path.toUtf8());
  const QString face = query.queryItemValue(kFaceKey, QUrl::FullyDecoded);
  if (face == kArtFace) {
    request.face = IconRequest::Face::Art;
  } else if (face == kPlaceholderFace) {
    request.face = IconRequest::Face::Placeholder;
    request.letter = query.queryItemValue(kLetterKey, QUrl::FullyDecoded);
  } else {
    request.rounded = query.queryItemValue(kShapeKey) == kRoundedShape;
    // The plain icon address carries the bare revision as its whole query.
    const QString revision =
        query.hasQueryItem(kRevisionKey) ? query.queryItemValue(kRevisionKey) : queryText;
    bool isNumber = false;
    const int number = revision.toInt(&isNumber);
    request.revision = isNumber ? number : 0;
  }
  return request;
}

QString ImageAddress::wallpaper(int paletteIndex) {
  return prefix(kWallpaperProvider) + QString::number(paletteIndex);
}

std::optional<int> ImageAddress::parseWallpaper(const QString& id) {
  bool isNumber = false;
  const int index = id.toInt(&isNumber);
  if (!isNumber || index < 0) {
    return std::nullopt;
  }
  return index;
}

}  // namespace velloray::app
