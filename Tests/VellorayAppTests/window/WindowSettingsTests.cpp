// Where the window was left, as the user defaults keep it between launches.
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include "VellorayApp/window/WindowSettings.h"

using namespace Qt::StringLiterals;
using velloray::app::WindowSettings;

class WindowSettingsTests : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // The frame written at one quit is the one read at the next launch.
  void windowGeometryOutlivesTheWindow() {
    QTemporaryDir folder;
    const QString file = folder.filePath(u"settings.ini"_s);
    {
      QSettings settings(file, QSettings::IniFormat);
      WindowSettings window(&settings);
      QCOMPARE(window.windowGeometry(), std::nullopt);
      window.setWindowGeometry(QRect(40, 60, 1200, 800));
      // A window not yet laid out has no frame worth keeping.
      window.setWindowGeometry(QRect());
      QCOMPARE(window.windowGeometry(), std::optional(QRect(40, 60, 1200, 800)));
    }
    QSettings settings(file, QSettings::IniFormat);
    QCOMPARE(WindowSettings(&settings).windowGeometry(), std::optional(QRect(40, 60, 1200, 800)));
  }

  // A value that is no usable rectangle (the file edited by hand, an older program) counts as
  // none, so the window opens at its default frame.
  void unusableStoredGeometry_data() {
    QTest::addColumn<QVariant>("stored");
    QTest::newRow("text") << QVariant(u"40 60 1200 800"_s);
    QTest::newRow("a number") << QVariant(7);
    QTest::newRow("an empty rectangle") << QVariant(QRect(40, 60, 0, 800));
    QTest::newRow("a size") << QVariant(QSize(1200, 800));
  }
  void unusableStoredGeometry() {
    QFETCH(QVariant, stored);
    QTemporaryDir folder;
    const QString file = folder.filePath(u"settings.ini"_s);
    QSettings(file, QSettings::IniFormat).setValue(WindowSettings::kWindowGeometryKey, stored);
    QSettings settings(file, QSettings::IniFormat);
    QCOMPARE(WindowSettings(&settings).windowGeometry(), std::nullopt);
  }
};

QTEST_GUILESS_MAIN(WindowSettingsTests)
#include "WindowSettingsTests.moc"
