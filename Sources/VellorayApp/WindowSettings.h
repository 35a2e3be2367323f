// The window's own persisted choices: whether the sidebar shows names ("sidebarExpanded" in the
// user defaults, false when absent or not a Bool). Main thread.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QSettings>

namespace velloray::app {

class WindowSettings : public QObject {
  Q_OBJECT
  QML_ELEMENT

  Q_PROPERTY(bool sidebarExpanded READ sidebarExpanded WRITE setSidebarExpanded NOTIFY
                 sidebarExpandedChanged)

 public:
  static inline const QString kSidebarExpandedKey = QStringLiteral("sidebarExpanded");

  // Without `settings` the choice lives only as long as this object (tests).
  explicit WindowSettings(QSettings* settings = nullptr, QObject* parent = nullptr);

  [[nodiscard]] bool sidebarExpanded() const { return m_sidebarExpanded; }
  void setSidebarExpanded(bool expanded);

 Q_SIGNALS:
  void sidebarExpandedChanged();

 private:
  QSettings* m_settings;
  bool m_sidebarExpanded = false;
};

}  // namespace velloray::app
