// The theme's colours as people read them, and the colour scheme the window remembers.
#include <QMetaProperty>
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

  // Every pair of a text colour and the surface the views draw it on reads as body text does, in
  // both schemes: the banner's on-accent ink on the accent, the inks on every surface, the bar's
  // text on the bar.
  void textIsReadableInBothSchemes_data() {
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("background");
    const QList<std::pair<QByteArray, QByteArray>> pairs = {
        {"onAccent", "accent"},    {"ink", "canvas"},     {"ink", "card"},
        {"ink", "cardRaised"},     {"inkSoft", "canvas"}, {"inkSoft", "card"},
        {"inkSoft", "cardRaised"}, {"barText", "bar"}};
    for (const ColorScheme scheme : {ColorScheme::Light, ColorScheme::Dark}) {
      for (const auto& [text, background] : pairs) {
        QTest::addRow("%s on %s, %s", text.constData(), background.constData(),
                      scheme == ColorScheme::Dark ? "dark" : "light")
            << (scheme == ColorScheme::Dark) << text << background;
      }
    }
  }
  void textIsReadableInBothSchemes() {
    QFETCH(bool, dark);
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, background);
    Theme& theme = Theme::shared();
    theme.setScheme(dark ? ColorScheme::Dark : ColorScheme::Light);
    // By property name, as QML reads them.
    const QColor ink = theme.property(text.constData()).value<QColor>();
    const QColor surface = theme.property(background.constData()).value<QColor>();
    theme.setScheme(std::nullopt);
    QVERIFY(ink.isValid() && surface.isValid());
    QVERIFY2(Theme::contrastRatio(ink, surface) >= 4.5,
             qPrintable(QString::number(Theme::contrastRatio(ink, surface))));
  }
  // The focus ring is a line, not text: it needs the 3:1 of a control's outline against every
  // surface it is drawn on, the always-dark bar included, in both schemes.
  void focusRingStandsOutInBothSchemes_data() {
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QByteArray>("surface");
    for (const ColorScheme scheme : {ColorScheme::Light, ColorScheme::Dark}) {
      for (const QByteArray surface : {"canvas", "card", "cardRaised", "bar"}) {
        QTest::addRow("%s, %s", surface.constData(), scheme == ColorScheme::Dark ? "dark" : "light")
            << (scheme == ColorScheme::Dark) << surface;
      }
    }
  }
  void focusRingStandsOutInBothSchemes() {
    QFETCH(bool, dark);
    QFETCH(QByteArray, surface);
    Theme& theme = Theme::shared();
    theme.setScheme(dark ? ColorScheme::Dark : ColorScheme::Light);
    const QColor ring = theme.property("focusRing").value<QColor>();
    const QColor under = theme.property(surface.constData()).value<QColor>();
    theme.setScheme(std::nullopt);
    QVERIFY(ring.isValid() && under.isValid());
    QVERIFY2(Theme::contrastRatio(ring, under) >= 3.0,
             qPrintable(QString::number(Theme::contrastRatio(ring, under))));
  }
  // A colour that differs between the schemes must announce the change, or a view bound to it
  // keeps the old appearance's colour after a switch.
  void everySchemeDependentColourNotifies() {
    Theme& theme = Theme::shared();
    const QMetaObject* meta = theme.metaObject();
    for (int index = meta->propertyOffset(); index < meta->propertyCount(); ++index) {
      const QMetaProperty property = meta->property(index);
      if (property.metaType() != QMetaType::fromType<QColor>()) {
        continue;
      }
      theme.setScheme(ColorScheme::Light);
      const QColor light = property.read(&theme).value<QColor>();
      theme.setScheme(ColorScheme::Dark);
      const QColor dark = property.read(&theme).value<QColor>();
      if (light != dark) {
        QVERIFY2(property.notifySignal() == QMetaMethod::fromSignal(&Theme::schemeChanged),
                 property.name());
      }
    }
    theme.setScheme(std::nullopt);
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
