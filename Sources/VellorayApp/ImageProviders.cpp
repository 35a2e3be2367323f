/*
 * Registers the icon and wallpaper providers on a QML engine, which takes ownership of them;
 * removing each name first lets a repeated call replace the earlier provider.
 */
#include "VellorayApp/ImageProviders.h"

#include <QQmlEngine>

#include "VellorayApp/IconImageProvider.h"
#include "VellorayApp/WallpaperImage.h"

namespace velloray::app {

void addImageProviders(QQmlEngine& engine, IconStore* icons) {
  engine.removeImageProvider(IconImageProvider::kName);
  engine.addImageProvider(IconImageProvider::kName, new IconImageProvider(icons));
  engine.removeImageProvider(WallpaperImageProvider::kName);
  engine.addImageProvider(WallpaperImageProvider::kName, new WallpaperImageProvider());
}

}  // namespace velloray::app
