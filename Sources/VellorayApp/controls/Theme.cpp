/*
 * Supplies the window's colours for a dark or light appearance and tells QML when that appearance
 * changes. The state is a forced scheme, if there is one, and the resulting dark flag. A call to
 * setScheme or a palette event from the application leads to applyDark, which updates the flag and
 * emits schemeChanged, and bindings then read the colour getters again. C++ and QML share one
 * instance, which should first be requested after the application object exists, since the
 * constructor attaches its event filter there.
 */
#include "VellorayApp/controls/Theme.h"

#include <QEvent>
#include <QGuiApplication>
#include <QJSEngine>
#include <QPalette>
#include <algorithm>
#include <cmath>

namespace velloray::app {

namespace {

// Both values are written as 0xRRGGBB with no alpha byte. QColor::fromRgb(QRgb) ignores alpha, so
// the colours come out opaque.
QColor pick(bool dark, QRgb darkColor, QRgb lightColor) {
  return QColor::fromRgb(dark ? darkColor : lightColor);
}

// Tints are built as QML's Qt.rgba() builds them, so a token draws exactly what the literal did.
QColor rgba(float red, float green, float blue, float alpha) {
  return QColor::fromRgbF(red, green, blue, alpha);
}
QColor white(float alpha) { return rgba(1, 1, 1, alpha); }
QColor black(float alpha) { return rgba(0, 0, 0, alpha); }
QColor grey(float alpha) { return rgba(0.5F, 0.5F, 0.5F, alpha); }
// Takes the colour by value, so changing the alpha affects only this copy.
QColor withAlpha(QColor color, float alpha) {
  color.setAlphaF(alpha);
  return color;
}

}  // namespace

// Without an application object no filter is installed, and an unforced theme starts light and
// does not follow later palette changes.
Theme::Theme(std::optional<ColorScheme> scheme)
    : m_forced(scheme), m_dark(scheme ? *scheme == ColorScheme::Dark : systemIsDark()) {
  if (qGuiApp != nullptr) {
    qGuiApp->installEventFilter(this);
  }
}

Theme& Theme::shared() {
  // Held through a pointer that is not deleted, so no destructor runs during static teardown, when
  // the application object may already be gone.
  static Theme* const instance = new Theme(std::nullopt);  // lives until the process ends
  return *instance;
}

Theme* Theme::create(QQmlEngine* /*qmlEngine*/, QJSEngine* /*jsEngine*/) {
  Theme* theme = &shared();
  // QML would otherwise take ownership of the object returned by create() and delete it with the
  // engine, leaving shared() with a dangling reference.
  QJSEngine::setObjectOwnership(theme, QJSEngine::CppOwnership);
  return theme;
}

// The forced value is stored even when the appearance stays the same. Forcing Dark on a dark
// desktop emits nothing, yet later palette changes are ignored until std::nullopt is passed.
void Theme::setScheme(std::optional<ColorScheme> scheme) {
  m_forced = scheme;
  applyDark(scheme ? *scheme == ColorScheme::Dark : systemIsDark());
}

bool Theme::eventFilter(QObject* watched, QEvent* event) {
  // This tests whether a scheme is set, not which one, so a forced Light blocks the system palette
  // just as a forced Dark does.
  if (watched == qGuiApp && event->type() == QEvent::ApplicationPaletteChange && !m_forced) {
    applyDark(systemIsDark());
  }
  // The base implementation returns false, so the event still reaches the application.
  return QObject::eventFilter(watched, event);
}

void Theme::applyDark(bool dark) {
  if (dark == m_dark) {
    return;
  }
  // The flag must change before the signal, because bindings call the getters while it is being
  // emitted and would otherwise read the old colours.
  m_dark = dark;
  Q_EMIT schemeChanged();
}

bool Theme::systemIsDark() {
  // Qt 6.4 has no colour-scheme query; a dark window background is what a dark desktop gives.
  if (qGuiApp == nullptr) {
    return false;
  }
  const QColor window = QGuiApplication::palette().color(QPalette::Window);
  // Lightness runs from 0 to 255, so the split is at the middle: a grey window of 127 counts as
  // dark and one of 128 as light.
  return window.lightness() < 128;
}

double Theme::pixelRatio() {
  // The cast gives null both when there is no application and when it is not a GUI one; either way
  // the ratio falls back to 1.
  const auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  return application != nullptr ? application->devicePixelRatio() : 1.0;
}

// A getter that depends on m_dark, directly or through another getter, needs NOTIFY schemeChanged
// on its property in the header. Declared CONSTANT, it would keep its old colour in QML after a
// switch.
QColor Theme::canvas() const { return pick(m_dark, 0x141416, 0xEEECE9); }
QColor Theme::card() const { return pick(m_dark, 0x1E1E21, 0xF8F7F5); }
QColor Theme::cardRaised() const { return pick(m_dark, 0x29292D, 0xFFFFFF); }
QColor Theme::ink() const { return pick(m_dark, 0xF4F3F1, 0x121212); }
QColor Theme::inkSoft() const { return pick(m_dark, 0x9C9A96, 0x6B6964); }
QColor Theme::hairline() const { return pick(m_dark, 0x2E2E32, 0xE2DFDA); }
QColor Theme::bar() const { return pick(m_dark, 0x2B2B30, 0x121212); }
// bar() is dark in both appearances, so one white serves both and the property can be CONSTANT.
QColor Theme::barText() const { return QColor(Qt::white); }
QColor Theme::accent() const { return QColor::fromRgbF(1.0F, 0.824F, 0.2F); }
QColor Theme::onAccent() const { return QColor::fromRgbF(0.07F, 0.07F, 0.07F); }

QColor Theme::warning() const { return QColor::fromRgb(0xE8843A); }
QColor Theme::danger() const { return QColor::fromRgb(0xFF3B30); }
QColor Theme::success() const { return QColor::fromRgb(0x34C759); }

QColor Theme::hoverTint() const { return grey(0.14F); }
QColor Theme::pressTint() const { return grey(0.25F); }
QColor Theme::quietFill() const { return grey(0.14F); }
QColor Theme::quietFillHover() const { return grey(0.22F); }
QColor Theme::badgeFill() const { return grey(0.16F); }
QColor Theme::switchTrack() const { return grey(0.32F); }
QColor Theme::switchTrackHover() const { return grey(0.42F); }
QColor Theme::switchKnob() const { return QColor(Qt::white); }
QColor Theme::switchKnobBorder() const { return black(0.15F); }

QColor Theme::barBorder() const { return white(0.08F); }
QColor Theme::barSeparator() const { return white(0.18F); }
QColor Theme::barHover() const { return white(0.14F); }
QColor Theme::barDisabledFill() const { return white(0.12F); }
QColor Theme::barOutline() const { return white(0.25F); }

QColor Theme::scrim() const { return black(0.28F); }
QColor Theme::shadow() const { return QColor(Qt::black); }
QColor Theme::cardRim() const { return white(0.25F); }

QColor Theme::onWallpaper() const { return QColor(Qt::white); }
QColor Theme::onWallpaperSoft() const { return white(0.85F); }
QColor Theme::labelShadow() const { return black(0.45F); }
QColor Theme::pageEdge() const { return white(0.55F); }
QColor Theme::shadowAmbient() const { return black(0.07F); }
QColor Theme::shadowContact() const { return black(0.18F); }

QColor Theme::dockGlass() const { return m_dark ? white(0.08F) : white(0.6F); }
QColor Theme::dockGlassBorder() const { return white(m_dark ? 0.18F : 0.9F); }
QColor Theme::folderShadow() const { return black(0.12F); }
QColor Theme::folderGlass() const { return white(0.16F); }
QColor Theme::folderGlassBorder() const { return white(0.28F); }
QColor Theme::folderGlassTint() const { return rgba(0.55F, 0.6F, 0.7F, 0.35F); }
QColor Theme::widgetShadow() const { return black(0.10F); }
QColor Theme::widgetGlass() const { return rgba(0.08F, 0.09F, 0.13F, 0.34F); }
QColor Theme::widgetGlassBorder() const { return white(0.32F); }
QColor Theme::widgetSheenTop() const { return white(0.16F); }
QColor Theme::widgetSheenBottom() const { return white(0.02F); }
QColor Theme::widgetDragFill() const { return rgba(0.1F, 0.1F, 0.14F, 0.55F); }
QColor Theme::widgetDragBorder() const { return white(0.35F); }
QColor Theme::onGlassSoft() const { return white(0.75F); }

// The accent tints derive from accent(), which ignores the appearance, so they can be CONSTANT
// too.
QColor Theme::accentTint() const { return withAlpha(accent(), 0.18F); }
QColor Theme::selectionTint() const { return withAlpha(accent(), 0.16F); }
QColor Theme::itemFocusEdge() const { return pick(m_dark, 0x0B1A2E, 0xFFFFFF); }
QColor Theme::dropFill() const { return withAlpha(accent(), 0.8F); }

QColor Theme::miniPageFill() const { return black(0.06F); }
QColor Theme::miniPageBorder() const { return white(0.06F); }
QColor Theme::miniFolder() const { return white(0.35F); }
QColor Theme::miniWidget() const { return white(0.2F); }
QColor Theme::miniApp() const { return rgba(0.55F, 0.55F, 0.6F, 0.6F); }
QColor Theme::miniCellBorder() const { return black(0.12F); }
QColor Theme::miniLabelShadow() const { return black(0.25F); }
// Follows the appearance through cardRaised(), although m_dark is not named here.
QColor Theme::cardVeil() const { return withAlpha(cardRaised(), 0.6F); }
QColor Theme::focusRing() const { return pick(m_dark, 0x4AA3FF, 0x0A66D8); }

// Alpha is not read, so a translucent tint must be blended with its background before it is
// measured.
double Theme::contrastRatio(const QColor& first, const QColor& second) {
  // Relative luminance of sRGB: each channel linearised, then weighted by the eye's response.
  auto luminance = [](const QColor& color) {
    auto linear = [](double channel) {
      // The curve is linear near black and a power above it: a channel of 0.5 becomes about 0.21.
      return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    const QColor rgb = color.toRgb();
    // The weights add up to 1, so white has luminance 1 and black 0.
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) +
           0.0722 * linear(rgb.blueF());
  };
  const double a = luminance(first);
  const double b = luminance(second);
  // Taking the larger luminance as the numerator makes the argument order irrelevant. Adding 0.05
  // keeps the divisor above zero for black: a luminance of 0.2 against black gives 0.25 / 0.05 =
  // 5.
  return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

}  // namespace velloray::app
