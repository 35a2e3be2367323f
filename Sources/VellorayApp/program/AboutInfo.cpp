/*
 * Supplies the About window's fixed texts and works out the data folder afresh on each call, so
 * the folder shown and the folder opened come from one function.
 */
#include "VellorayApp/program/AboutInfo.h"

#include <QDesktopServices>
#include <QUrl>

#include "VellorayApp/BuildConfig.h"
#include "VellorayCore/AppSupport.h"

using namespace Qt::StringLiterals;

namespace velloray::app {

QString AboutInfo::name() { return u"Velloray"_s; }

QString AboutInfo::version() { return u"Version "_s + QString::fromLatin1(build::kVersion); }

QString AboutInfo::summary() {
  return u"Arranges the home screen of an iPhone or iPad from this computer: edit a draft of "
         u"its pages, Dock, folders and App Library, then back up, write and check it in one "
         u"go."_s;
}

QString AboutInfo::dataFolder() {
  return QString::fromStdString((core::applicationSupportFolder() / "Velloray").string());
}

// fromLocalFile() adds the file scheme; a bare path would make a URL without one.
void AboutInfo::openDataFolder() { QDesktopServices::openUrl(QUrl::fromLocalFile(dataFolder())); }

}  // namespace velloray::app
