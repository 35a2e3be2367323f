#include "VellorayApp/window/WindowSettings.h"

#include "VellorayApp/program/SettingsValues.h"
#include "VellorayApp/program/Telemetry.h"

namespace velloray::app {

WindowSettings::WindowSettings(QSettings* settings, QObject* parent)
    : QObject(parent), m_settings(settings) {
  if (m_settings != nullptr) {
    m_sidebarExpanded = settingsBool(*m_settings, kSidebarExpandedKey, false);
    m_colorScheme = knownScheme(m_settings->value(kColorSchemeKey).toString());
    // QVariant turns anything into a rectangle, text and numbers into an empty one.
    const QVariant geometry = m_settings->value(kWindowGeometryKey);
    if (geometry.typeId() == QMetaType::QRect && !geometry.toRect().isEmpty()) {
      m_windowGeometry = geometry.toRect();
    }
  }
}

void WindowSettings::setWindowGeometry(const QRect& geometry) {
  if (geometry.isEmpty() || geometry == m_windowGeometry) {
    return;
  }
  m_windowGeometry = geometry;
  if (m_settings != nullptr) {
    m_settings->setValue(kWindowGeometryKey, geometry);
  }
}

QString WindowSettings::knownScheme(const QString& name) {
  if (name == u"light" || name == u"dark") {
    return name;
  }
  return QStringLiteral("system");
}

void WindowSettings::setColorScheme(const QString& name) {
  const QString known = knownScheme(name);
  if (known == m_colorScheme) {
    return;
  }
  m_colorScheme = known;
  if (m_settings != nullptr) {
    m_settings->setValue(kColorSchemeKey, known);
  }
  Q_EMIT colorSchemeChanged();
}

std::optional<ColorScheme> WindowSettings::scheme() const {
  if (m_colorScheme == u"light") {
    return ColorScheme::Light;
  }
  if (m_colorScheme == u"dark") {
    return ColorScheme::Dark;
  }
  return std::nullopt;
}

void WindowSettings::setSidebarExpanded(bool expanded) {
  if (expanded == m_sidebarExpanded) {
    return;
  }
  m_sidebarExpanded = expanded;
  if (m_settings != nullptr) {
    m_settings->setValue(kSidebarExpandedKey, expanded);
  }
  Q_EMIT sidebarExpandedChanged();
}

}  // namespace velloray::app
