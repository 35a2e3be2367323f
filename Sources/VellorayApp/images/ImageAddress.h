// The addresses QML Images use to reach the app's image providers: "image://icon/…" for icons
// and "image://wallpaper/<palette index>" for the pages' wallpaper. They are built and read only
// here, so the stores that hand them to views and the providers that answer them cannot drift
// apart.
//
// An icon address holds the identifier percent-encoded in its path, so that any identifier
// (spaces, '?', '#', '/', non-ASCII letters) survives the engine's URL handling, and its request
// in the query:
//   image://icon/<identifier>?<revision>                        the store's icon
//   image://icon/<identifier>?shape=rounded&revision=<revision>  clipped to its rounded square
//   image://icon/<identifier>?face=art                           the sample's art
//   image://icon/?face=placeholder&letter=<letter>               the placeholder
// The revision only makes the address change when the icons do, so views ask again.
#pragma once

#include <QString>
#include <optional>
#include <utility>

namespace velloray::app {

// What an icon address asks for.
struct IconRequest {
  enum class Face { Icon, Art, Placeholder };

  Face face = Face::Icon;
  QString identifier;    // the bundle or web-clip identifier; empty for the placeholder
  bool rounded = false;  // the icon as the home screen draws it
  int revision = 0;      // the store's icon revision, for Face::Icon
  QString letter;        // for Face::Placeholder

  [[nodiscard]] static IconRequest icon(QString identifier, int revision, bool rounded = false) {
    IconRequest request;
    request.identifier = std::move(identifier);
    request.revision = revision;
    request.rounded = rounded;
    return request;
  }
  [[nodiscard]] static IconRequest art(QString identifier) {
    IconRequest request;
    request.face = Face::Art;
    request.identifier = std::move(identifier);
    return request;
  }
  [[nodiscard]] static IconRequest placeholder(QString letter) {
    IconRequest request;
    request.face = Face::Placeholder;
    request.letter = std::move(letter);
    return request;
  }

  friend bool operator==(const IconRequest&, const IconRequest&) = default;
};

class ImageAddress {
 public:
  // The providers' names, the host part of their addresses.
  static inline const QString kIconProvider = QStringLiteral("icon");
  static inline const QString kWallpaperProvider = QStringLiteral("wallpaper");
  // The icon query's keys and values.
  static inline const QString kFaceKey = QStringLiteral("face");
  static inline const QString kShapeKey = QStringLiteral("shape");
  static inline const QString kRevisionKey = QStringLiteral("revision");
  static inline const QString kLetterKey = QStringLiteral("letter");
  static inline const QString kArtFace = QStringLiteral("art");
  static inline const QString kPlaceholderFace = QStringLiteral("placeholder");
  static inline const QString kRoundedShape = QStringLiteral("rounded");

  [[nodiscard]] static QString icon(const IconRequest& request);
  // `id` is what the engine hands the icon provider: the address after "image://icon/". What
  // the address does not name reads as the default: an unknown face asks for the store's icon,
  // a revision that is no number is 0.
  [[nodiscard]] static IconRequest parseIcon(const QString& id);

  [[nodiscard]] static QString wallpaper(int paletteIndex);
  // The palette index in what the engine hands the wallpaper provider; none unless `id` is a
  // number of at least 0.
  [[nodiscard]] static std::optional<int> parseWallpaper(const QString& id);
};

}  // namespace velloray::app
