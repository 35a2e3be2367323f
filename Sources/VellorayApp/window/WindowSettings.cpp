/*
 * Loads the window's choices from a settings store once, at construction, then answers reads from
 * memory and writes each accepted change straight back. Setters bring colour scheme and zoom to a
 * known value first, then compare, store and signal, so repeating the current choice neither
 * writes nor notifies. With a null store the same path runs in memory only.
 */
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
    m_phonePageZoom = storedZoom(kPhonePageZoomKey);
    m_padPageZoom = storedZoom(kPadPageZoomKey);
  }
}

// An absent key gives an invalid QVariant, whose toInt fails, so it ends at the default too.
int WindowSettings::storedZoom(const QString& key) const {
  // The file holds text: "125" reads as a number, anything else as the default.
  bool isNumber = false;
  const int percent = m_settings->value(key).toInt(&isNumber);
  return isNumber ? strip::knownZoom(percent) : strip::kDefaultZoom;
}

// `kept` refers to the caller's member and is changed in place; true tells the caller to emit its
// own signal. A percent that maps to the step already kept returns false.
bool WindowSettings::keepZoom(int& kept, const QString& key, int percent) {
  const int known = strip::knownZoom(percent);
  if (known == kept) {
    return false;
  }
  kept = known;
  if (m_settings != nullptr) {
    m_settings->setValue(key, known);
  }
  return true;
}

void WindowSettings::setPhonePageZoom(int percent) {
  if (keepZoom(m_phonePageZoom, kPhonePageZoomKey, percent)) {
    Q_EMIT phonePageZoomChanged();
  }
}

void WindowSettings::setPadPageZoom(int percent) {
  if (keepZoom(m_padPageZoom, kPadPageZoomKey, percent)) {
    Q_EMIT padPageZoomChanged();
  }
}

void WindowSettings::setWindowGeometry(const QRect& geometry) {
  // While nothing is kept, the empty optional equals no rectangle, so the first non-empty one is
  // stored.
  if (geometry.isEmpty() || geometry == m_windowGeometry) {
    return;
  }
  m_windowGeometry = geometry;
  if (m_settings != nullptr) {
    m_settings->setValue(kWindowGeometryKey, geometry);
  }
}

// The match is exact and case-sensitive: "Dark" becomes "system".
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
  // Only "system" is left here, since every assignment goes through knownScheme.
  return std::nullopt;
}

void WindowSettings::setSidebarExpanded(bool expanded) {
  if (expanded == m_sidebarExpanded) {
    return;
  }
  // Set before the signal, so a directly connected slot reads the new value.
  m_sidebarExpanded = expanded;
  if (m_settings != nullptr) {
    m_settings->setValue(kSidebarExpandedKey, expanded);
  }
  Q_EMIT sidebarExpandedChanged();
}

}  // namespace velloray::app
