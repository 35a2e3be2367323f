// Where the window was left and the pages' zoom, as the user defaults keep them between
// launches.
#include <QSettings>
#include <QSignalSpy>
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

  // An iPhone's and an iPad's pages keep their own zoom, and both outlive the window.
  void pageZoomOutlivesTheWindow() {
    QTemporaryDir folder;
    const QString file = folder.filePath(u"settings.ini"_s);
    {
      QSettings settings(file, QSettings::IniFormat);
      WindowSettings window(&settings);
      QCOMPARE(window.phonePageZoom(), 100);
      QCOMPARE(window.padPageZoom(), 100);
      window.setPadPageZoom(75);
      window.setPhonePageZoom(150);
    }
    QSettings settings(file, QSettings::IniFormat);
    const WindowSettings window(&settings);
    QCOMPARE(window.phonePageZoom(), 150);
    QCOMPARE(window.padPageZoom(), 75);
  }

  // A zoom that is no step (the file edited by hand, an older program) becomes the nearest step,
  // or the default when it is no zoom at all.
  void unusableStoredZoom_data() {
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("zoom");
    QTest::newRow("text") << QVariant(u"large"_s) << 100;
    QTest::newRow("between steps") << QVariant(130) << 125;
    QTest::newRow("beyond the largest") << QVariant(900) << 100;
    QTest::newRow("zero") << QVariant(0) << 100;
    QTest::newRow("a rectangle") << QVariant(QRect(0, 0, 5, 5)) << 100;
  }
  void unusableStoredZoom() {
    QFETCH(QVariant, stored);
    QFETCH(int, zoom);
    QTemporaryDir folder;
    const QString file = folder.filePath(u"settings.ini"_s);
    QSettings(file, QSettings::IniFormat).setValue(WindowSettings::kPadPageZoomKey, stored);
    QSettings settings(file, QSettings::IniFormat);
    QCOMPARE(WindowSettings(&settings).padPageZoom(), zoom);
  }

  void settingTheZoomSnapsAndSignalsOnce() {
    WindowSettings window;
    QSignalSpy changed(&window, &WindowSettings::phonePageZoomChanged);
    window.setPhonePageZoom(128);
    QCOMPARE(window.phonePageZoom(), 125);
    window.setPhonePageZoom(125);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(window.padPageZoom(), 100);
  }
};

QTEST_GUILESS_MAIN(WindowSettingsTests)
#include "WindowSettingsTests.moc"
