// The window's own persisted choices: whether the sidebar shows names ("sidebarExpanded" in the
// user defaults, false when absent or not a Bool), the colour scheme the View menu chose
// ("colorScheme": "system", "light" or "dark"; anything else follows the system) and where the
// window was left ("windowGeometry", a rectangle; none when absent, not a rectangle or empty) and
// the page strip's zoom for an iPhone's pages and for an iPad's ("phonePageZoom", "padPageZoom":
// percent of the default page size, the nearest of strip::kZoomSteps; 100 when absent, not a
// number or outside the steps).
// Whether that place still suits the screens is window::restoredGeometry's to say. Main thread.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QRect>
#include <QSettings>
#include <optional>

#include "VellorayApp/canvas/StripRules.h"
#include "VellorayApp/program/LaunchOptions.h"

namespace velloray::app {

class WindowSettings : public QObject {
  Q_OBJECT
  QML_ELEMENT

  Q_PROPERTY(bool sidebarExpanded READ sidebarExpanded WRITE setSidebarExpanded NOTIFY
                 sidebarExpandedChanged)
  Q_PROPERTY(QString colorScheme READ colorScheme WRITE setColorScheme NOTIFY colorSchemeChanged)
  Q_PROPERTY(
      int phonePageZoom READ phonePageZoom WRITE setPhonePageZoom NOTIFY phonePageZoomChanged)
  Q_PROPERTY(int padPageZoom READ padPageZoom WRITE setPadPageZoom NOTIFY padPageZoomChanged)

 public:
  static inline const QString kSidebarExpandedKey = QStringLiteral("sidebarExpanded");
  static inline const QString kColorSchemeKey = QStringLiteral("colorScheme");
  static inline const QString kWindowGeometryKey = QStringLiteral("windowGeometry");
  static inline const QString kPhonePageZoomKey = QStringLiteral("phonePageZoom");
  static inline const QString kPadPageZoomKey = QStringLiteral("padPageZoom");

  // Without `settings` the choice lives only as long as this object (tests).
  explicit WindowSettings(QSettings* settings = nullptr, QObject* parent = nullptr);

  [[nodiscard]] bool sidebarExpanded() const { return m_sidebarExpanded; }
  void setSidebarExpanded(bool expanded);
  [[nodiscard]] QString colorScheme() const { return m_colorScheme; }
  // Unknown names count as "system".
  void setColorScheme(const QString& name);
  // The chosen scheme for the theme; none follows the system.
  [[nodiscard]] std::optional<ColorScheme> scheme() const;
  // The window's area without its frame, as last left in its normal state.
  [[nodiscard]] std::optional<QRect> windowGeometry() const { return m_windowGeometry; }
  // An empty rectangle is not kept.
  void setWindowGeometry(const QRect& geometry);
  [[nodiscard]] int phonePageZoom() const { return m_phonePageZoom; }
  [[nodiscard]] int padPageZoom() const { return m_padPageZoom; }
  // Kept as the nearest zoom step.
  void setPhonePageZoom(int percent);
  void setPadPageZoom(int percent);

 Q_SIGNALS:
  void sidebarExpandedChanged();
  void colorSchemeChanged();
  void phonePageZoomChanged();
  void padPageZoomChanged();

 private:
  [[nodiscard]] static QString knownScheme(const QString& name);
  [[nodiscard]] int storedZoom(const QString& key) const;
  bool keepZoom(int& kept, const QString& key, int percent);

  QSettings* m_settings;
  bool m_sidebarExpanded = false;
  QString m_colorScheme = QStringLiteral("system");
  std::optional<QRect> m_windowGeometry;
  int m_phonePageZoom = strip::kDefaultZoom;
  int m_padPageZoom = strip::kDefaultZoom;
};

}  // namespace velloray::app
