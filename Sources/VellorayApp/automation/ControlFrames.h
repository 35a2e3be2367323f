// Positions of the window's marked controls, for scripted screenshots and checks from outside.
//
// A view is marked by giving it a string property `demoAnchor`; every visible marked item
// below the root is reported by that name (a later item of the same name replaces an earlier).
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QSizeF>

class QQuickItem;

namespace velloray::app {

// {"window": {"width", "height"}, "controls": {name: {"x", "y", "px", "py", "w", "h"}}}:
// x and y are the centre as a fraction of the window (three decimals), px/py the centre and
// w/h the size in points, rounded.
[[nodiscard]] QJsonObject controlFrames(const QQuickItem& root, QSizeF window);

// The same, pretty-printed with sorted keys.
[[nodiscard]] QByteArray controlFramesJSON(const QQuickItem& root, QSizeF window);

}  // namespace velloray::app
