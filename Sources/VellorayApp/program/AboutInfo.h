// What the About window says: the program's name and version, what it is for, and the folder
// that holds its drafts, backups, icons and agent socket, which a person may want to find or
// back up.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QString>

namespace velloray::app {

class AboutInfo : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

  Q_PROPERTY(QString name READ name CONSTANT)
  Q_PROPERTY(QString version READ version CONSTANT)
  Q_PROPERTY(QString summary READ summary CONSTANT)
  Q_PROPERTY(QString dataFolder READ dataFolder CONSTANT)

 public:
  explicit AboutInfo(QObject* parent = nullptr) : QObject(parent) {}

  [[nodiscard]] static QString name();
  // "Version 1.2.0"
  [[nodiscard]] static QString version();
  [[nodiscard]] static QString summary();
  // The user's application-support folder's "Velloray", as the program resolves it now.
  [[nodiscard]] static QString dataFolder();

  // Shows the data folder in the desktop's file manager.
  Q_INVOKABLE static void openDataFolder();
};

}  // namespace velloray::app
