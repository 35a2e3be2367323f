#include "VellorayApp/controls/Theme.h"

#include <QEvent>
#include <QGuiApplication>
#include <QJSEngine>
#include <QPalette>
#include <algorithm>
#include <cmath>

namespace velloray::app {

namespace {

QColor pick(bool dark, QRgb darkColor, QRgb lightColor) {
  return QColor::fromRgb(dark ? darkColor : lightColor);
}

}  // namespace

Theme::Theme(std::optional<ColorScheme> scheme)
    : m_forced(scheme), m_dark(scheme ? *scheme == ColorScheme::Dark : systemIsDark()) {
  if (qGuiApp != nullptr) {
    qGuiApp->installEventFilter(this);
  }
}

Theme& Theme::shared() {
  static Theme* const instance = new Theme(std::nullopt);  // lives until the process ends
  return *instance;
}

Theme* Theme::create(QQmlEngine* /*qmlEngine*/, QJSEngine* /*jsEngine*/) {
  Theme* theme = &shared();
  QJSEngine::setObjectOwnership(theme, QJSEngine::CppOwnership);
  return theme;
}

void Theme::setScheme(std::optional<ColorScheme> scheme) {
  m_forced = scheme;
  applyDark(scheme ? *scheme == ColorScheme::Dark : systemIsDark());
}

bool Theme::eventFilter(QObject* watched, QEvent* event) {
  if (watched == qGuiApp && event->type() == QEvent::ApplicationPaletteChange && !m_forced) {
    applyDark(systemIsDark());
  }
  return QObject::eventFilter(watched, event);
}

void Theme::applyDark(bool dark) {
  if (dark == m_dark) {
    return;
  }
  m_dark = dark;
  Q_EMIT schemeChanged();
}

bool Theme::systemIsDark() {
  // Qt 6.4 has no colour-scheme query; a dark window background is what a dark desktop gives.
  if (qGuiApp == nullptr) {
    return false;
  }
  const QColor window = QGuiApplication::palette().color(QPalette::Window);
  return window.lightness() < 128;
}

double Theme::pixelRatio() {
  const auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  return application != nullptr ? application->devicePixelRatio() : 1.0;
}

QColor Theme::canvas() const { return pick(m_dark, 0x141416, 0xEEECE9); }
QColor Theme::card() const { return pick(m_dark, 0x1E1E21, 0xF8F7F5); }
QColor Theme::cardRaised() const { return pick(m_dark, 0x29292D, 0xFFFFFF); }
QColor Theme::ink() const { return pick(m_dark, 0xF4F3F1, 0x121212); }
QColor Theme::inkSoft() const { return pick(m_dark, 0x9C9A96, 0x6B6964); }
QColor Theme::hairline() const { return pick(m_dark, 0x2E2E32, 0xE2DFDA); }
QColor Theme::bar() const { return pick(m_dark, 0x2B2B30, 0x121212); }
QColor Theme::barText() const { return QColor(Qt::white); }
QColor Theme::accent() const { return QColor::fromRgbF(1.0F, 0.824F, 0.2F); }
QColor Theme::onAccent() const { return QColor::fromRgbF(0.07F, 0.07F, 0.07F); }

double Theme::contrastRatio(const QColor& first, const QColor& second) {
  // Relative luminance of sRGB: each channel linearised, then weighted by the eye's response.
  auto luminance = [](const QColor& color) {
    auto linear = [](double channel) {
      return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    const QColor rgb = color.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) +
           0.0722 * linear(rgb.blueF());
  };
  const double a = luminance(first);
  const double b = luminance(second);
  return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

}  // namespace velloray::app
