// Icons drawn as the home screen draws them, prepared as images because the software renderer
// (screenshots, many Linux machines) draws no masks or shader effects.
#pragma once

#include <QImage>
#include <QString>

namespace velloray::app {

// `icon` stretched to a `side` × `side` square clipped to a rounded rectangle of radius
// 0.225 × side; icons of the sample's borrowed applications ("mac:" identifiers) are first
// enlarged by 1.22 about their centre, cropping their transparent margin away.
[[nodiscard]] QImage roundedIcon(const QImage& icon, const QString& identifier, int side);

// A sample app's art on a `side` square: a rounded square shaded from hsv(hue, 0.55, 1) at the
// top to hsv(hue, 0.85, 0.82) at the bottom, with `glyph` (a ligature of `glyphFont`) in white
// at 0.46 × side in its centre.
[[nodiscard]] QImage artIcon(double hue, const QString& glyph, const QString& glyphFont, int side);

// The icon of an app whose picture is not (yet) known: a translucent white rounded square with
// `letter` in bold white at 0.45 × side, or none when the name is empty.
[[nodiscard]] QImage placeholderIcon(const QString& letter, int side);

}  // namespace velloray::app
