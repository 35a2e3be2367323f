#include "VellorayApp/program/Updater.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace velloray::app {

QString applicationBundlePath(const QString& executableDir) {
  // A bundle keeps its executable in Name.app/Contents/MacOS.
  const QString path = QDir::cleanPath(executableDir);
  const QString inside = u"/Contents/MacOS"_s;
  if (!path.endsWith(inside)) {
    return {};
  }
  const QString bundle = path.chopped(inside.size());
  return QFileInfo(bundle).suffix() == u"app"_s ? bundle : QString();
}

Updater::Updater(QObject* parent)
    // No bundle information is read on other systems: no feed, no key, never configured.
    : Updater(applicationBundlePath(QCoreApplication::applicationDirPath()), {}, {}, parent) {}

Updater::Updater(QString bundlePath, QString feedURL, QString publicKey, QObject* parent)
    : QObject(parent), m_configured(isConfigured(bundlePath, feedURL, publicKey)) {}

bool Updater::isConfigured(const QString& bundlePath, const QString& feedURL,
                           const QString& publicKey) {
  return QFileInfo(bundlePath).suffix() == u"app"_s && !feedURL.isEmpty() && !publicKey.isEmpty();
}

void Updater::checkForUpdates() {
  // No update framework is linked into this build; a configured bundle would start it here.
}

}  // namespace velloray::app
