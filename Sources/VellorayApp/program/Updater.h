// The check for application updates. Updates come only to an application bundle whose
// information names an update feed and its signing key; everywhere else (every Linux build)
// isConfigured is false, no update framework starts and no menu item appears.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QString>

namespace velloray::app {

// The application bundle ("….app") holding an executable in `executableDir`, or empty.
[[nodiscard]] QString applicationBundlePath(const QString& executableDir);

class Updater : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The application creates its updater.")

  Q_PROPERTY(bool isConfigured READ isConfigured CONSTANT)
  Q_PROPERTY(bool canCheck READ canCheck NOTIFY canCheckChanged)

 public:
  // Reads this process's bundle, if any.
  explicit Updater(QObject* parent = nullptr);
  Updater(QString bundlePath, QString feedURL, QString publicKey, QObject* parent = nullptr);

  [[nodiscard]] bool isConfigured() const { return m_configured; }
  [[nodiscard]] bool canCheck() const { return false; }

  // Asks the update framework to check now; nothing happens unless configured.
  Q_INVOKABLE void checkForUpdates();

  [[nodiscard]] static bool isConfigured(const QString& bundlePath, const QString& feedURL,
                                         const QString& publicKey);

 Q_SIGNALS:
  void canCheckChanged();

 private:
  bool m_configured = false;
};

}  // namespace velloray::app
