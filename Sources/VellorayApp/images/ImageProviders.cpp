/*
 * Registers the icon and wallpaper providers under their own names, removing the previous holder
 * of each name first, so a repeated call rebinds the engine to the given store.
 */
#include "VellorayApp/images/ImageProviders.h"

#include <QQmlEngine>

#include "VellorayApp/images/IconImageProvider.h"
#include "VellorayApp/images/WallpaperImage.h"

namespace velloray::app {

void addImageProviders(QQmlEngine& engine, IconStore* icons) {
  engine.removeImageProvider(IconImageProvider::kName);
  engine.addImageProvider(IconImageProvider::kName, new IconImageProvider(icons));
  engine.removeImageProvider(WallpaperImageProvider::kName);
  engine.addImageProvider(WallpaperImageProvider::kName, new WallpaperImageProvider());
}

}  // namespace velloray::app
