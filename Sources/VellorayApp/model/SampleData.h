// The built-in sample device: a made-up iPhone with a Dock, three pages, widgets and folders,
// a few App-Library-only apps, names and art, so that the application can be tried without one.
//
// Where the computer has applications of its own (macOS), the sample borrows their names and
// icons; elsewhere it is exactly the fixed table of made-up apps. Everything is computed once on
// first use except layout(), which is built anew each time so its item ids are fresh. The sample
// is never written anywhere. Main thread only.
#pragma once

#include <QHash>
#include <QImage>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "VellorayCore/Device.h"
#include "VellorayCore/HomeLayout.h"

namespace velloray::app {

class SampleData {
 public:
  // The drawing of a made-up app: a system symbol's name and a hue in 0…1.
  struct Art {
    QString symbol;
    double hue = 0;
  };
  struct TableRow {
    const char* identifier;
    const char* name;
    const char* symbol;
    double hue;
  };
  struct App {
    QString identifier;
    QString name;
    friend bool operator==(const App&, const App&) = default;
  };
  struct MacApp {
    QString identifier;  // "mac:" + the application's path
    QString name;
    QImage icon;
  };
  // The icon of the application at a path, 256 × 256; a null image when there is none.
  using IconProvider = std::function<QImage(const QString& path)>;

  static constexpr int kAppCount = 48;
  static const TableRow kTable[kAppCount];

  // 4 columns, 6 rows, a Dock of 4, folders of 3 × 3.
  [[nodiscard]] static const core::GridMetrics& metrics();
  // Every table row's art, by identifier.
  [[nodiscard]] static const QHash<QString, Art>& art();
  // Applications found on this computer (none outside macOS).
  [[nodiscard]] static const std::vector<MacApp>& macApps();
  // Always 48: the borrowed applications first, then table rows from that count on.
  [[nodiscard]] static const std::vector<App>& apps();
  // Every borrowed application's icon, not only the first 48.
  [[nodiscard]] static const QHash<QString, QImage>& macIcons();
  // apps 41 to 47 as installed user apps.
  [[nodiscard]] static const std::vector<core::InstalledApp>& libraryApps();
  // The sample home screen, with fresh item ids on every call.
  [[nodiscard]] static core::HomeLayout layout();

  // The pieces above, open to tests.
  // Scans `folders` in order for "*.app" entries (names sorted in plain string order), skips a
  // display name seen before, and orders the rest by the preferred list, then discovery order.
  [[nodiscard]] static std::vector<MacApp> findApplications(const QStringList& folders,
                                                            const IconProvider& icon);
  [[nodiscard]] static std::vector<App> appsFrom(const std::vector<MacApp>& found);
  [[nodiscard]] static std::vector<core::InstalledApp> libraryAppsFrom(
      const std::vector<App>& apps);
  [[nodiscard]] static core::HomeLayout layoutFrom(const std::vector<App>& apps);
};

}  // namespace velloray::app
