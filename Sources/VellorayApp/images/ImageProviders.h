// The window's image providers, as every engine that shows the home-screen views needs them.
#pragma once

class QQmlEngine;

namespace velloray::app {

class IconStore;

// Gives `engine` "image://icon/…" from `icons` and "image://wallpaper/…", replacing any it had
// (the engine owns them).
void addImageProviders(QQmlEngine& engine, IconStore* icons);

}  // namespace velloray::app
