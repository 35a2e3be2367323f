/*
 * Loads the sidebar choice once at construction and writes each real change back before announcing
 * it.
 */
#include "VellorayApp/WindowSettings.h"

#include "VellorayApp/Telemetry.h"

namespace velloray::app {

WindowSettings::WindowSettings(QSettings* settings, QObject* parent)
    : QObject(parent), m_settings(settings) {
  if (m_settings != nullptr) {
    m_sidebarExpanded = settingsBool(*m_settings, kSidebarExpandedKey, false);
  }
}

void WindowSettings::setSidebarExpanded(bool expanded) {
  // Setting the same value again neither writes nor signals, which keeps two-way bindings from
  // looping.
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
