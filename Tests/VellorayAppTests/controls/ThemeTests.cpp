// The theme's colours as people read them, and the colour scheme the window remembers.
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include "VellorayApp/controls/Theme.h"
#include "VellorayApp/window/WindowSettings.h"

using namespace Qt::StringLiterals;
using namespace velloray::app;

class ThemeTests : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void contrast_data() {
    QTest::addColumn<QColor>("text");
    QTest::addColumn<QColor>("background");
    QTest::addColumn<double>("ratio");
    QTest::newRow("black on white") << QColor(Qt::black) << QColor(Qt::white) << 21.0;
    QTest::newRow("the same colour") << QColor(0x80, 0x80, 0x80) << QColor(0x80, 0x80, 0x80) << 1.0;
    QTest::newRow("order does not matter") << QColor(Qt::white) << QColor(Qt::black) << 21.0;
    // Mid grey #777 on white is the classic just-passing pair.
    QTest::newRow("grey on white") << QColor(0x77, 0x77, 0x77) << QColor(Qt::white) << 4.48;
    // What the notice banner used to draw: white on the yellow accent.
    QTest::newRow("white on the accent")
        << QColor(Qt::white) << QColor::fromRgbF(1.0, 0.824, 0.2) << 1.45;
  }
  void contrast() {
    QFETCH(QColor, text);
    QFETCH(QColor, background);
    QFETCH(double, ratio);
    QVERIFY2(qAbs(Theme::contrastRatio(text, background) - ratio) < 0.01,
             qPrintable(QString::number(Theme::contrastRatio(text, background))));
  }

  // The banner draws the on-accent ink on the accent, in both schemes; both must read as body
  // text does.
  void noticeBannerIsReadableInBothSchemes() {
    for (const ColorScheme scheme : {ColorScheme::Light, ColorScheme::Dark}) {
      Theme::shared().setScheme(scheme);
      QVERIFY(Theme::contrastRatio(Theme::shared().onAccent(), Theme::shared().accent()) >= 4.5);
    }
    Theme::shared().setScheme(std::nullopt);
  }
  // The View menu's choice outlives the window; a name the program does not know follows the
  // system, as no choice does.
  void colorSchemeIsRemembered() {
    QTemporaryDir folder;
    QSettings settings(folder.filePath(u"settings.ini"_s), QSettings::IniFormat);
    {
      WindowSettings window(&settings);
      QCOMPARE(window.colorScheme(), u"system"_s);
      QCOMPARE(window.scheme(), std::nullopt);
      window.setColorScheme(u"dark"_s);
      QCOMPARE(window.scheme(), ColorScheme::Dark);
    }
    {
      WindowSettings window(&settings);
      QCOMPARE(window.colorScheme(), u"dark"_s);
      window.setColorScheme(u"sepia"_s);
      QCOMPARE(window.colorScheme(), u"system"_s);
    }
    settings.setValue(WindowSettings::kColorSchemeKey, 7);
    QCOMPARE(WindowSettings(&settings).colorScheme(), u"system"_s);
  }
};

QTEST_MAIN(ThemeTests)
#include "ThemeTests.moc"
