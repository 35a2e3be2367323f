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

}  // namespace velloray::app
