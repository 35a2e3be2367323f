// The page strip's rules: its scrolling by itself under a drag near its ends.
#include <QTest>

#include "VellorayApp/canvas/StripRules.h"

namespace strip = velloray::app::strip;

class StripRulesTests : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // A strip 800 × 500 unless the row says otherwise; the zone is 64 deep, a quarter of a narrow
  // strip.
  void edgeScrollSpeed_data() {
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("speed");
    QTest::newRow("middle") << 400.0 << 250.0 << 800.0 << 0.0;
    QTest::newRow("at the left zone's inner edge") << 64.0 << 250.0 << 800.0 << 0.0;
    QTest::newRow("just inside the left zone") << 63.0 << 250.0 << 800.0 << -90.0 - 1410.0 / 4096;
    QTest::newRow("half way into the left zone") << 32.0 << 250.0 << 800.0 << -(90 + 1410 * 0.25);
    QTest::newRow("left end") << 0.0 << 250.0 << 800.0 << -1500.0;
    QTest::newRow("half way into the right zone") << 768.0 << 250.0 << 800.0 << 90 + 1410 * 0.25;
    QTest::newRow("right end") << 800.0 << 250.0 << 800.0 << 1500.0;
    QTest::newRow("left of the strip, over the sidebar") << -5.0 << 250.0 << 800.0 << 0.0;
    QTest::newRow("right of the strip, over the Shelf") << 805.0 << 250.0 << 800.0 << 0.0;
    QTest::newRow("above the strip, over the header") << 10.0 << -1.0 << 800.0 << 0.0;
    QTest::newRow("below the strip, over the Dock") << 10.0 << 501.0 << 800.0 << 0.0;
    QTest::newRow("narrow strip: half way into its 50-deep zone")
        << 25.0 << 250.0 << 200.0 << -(90 + 1410 * 0.25);
    QTest::newRow("narrow strip: beyond its zone") << 60.0 << 250.0 << 200.0 << 0.0;
    QTest::newRow("no strip") << 0.0 << 0.0 << 0.0 << 0.0;
  }
  void edgeScrollSpeed() {
    QFETCH(double, x);
    QFETCH(double, y);
    QFETCH(double, width);
    QFETCH(double, speed);
    QCOMPARE(strip::edgeScrollSpeed(x, y, width, 500), speed);
  }

  // Nearer the end is never slower, on both sides, so the pace follows the hand.
  void edgeScrollQuickensTowardTheEnds() {
    double left = 0;
    double right = 0;
    for (double depth = 0; depth <= 64; depth += 0.5) {
      const double nowLeft = -strip::edgeScrollSpeed(64 - depth, 10, 800, 500);
      const double nowRight = strip::edgeScrollSpeed(736 + depth, 10, 800, 500);
      QVERIFY2(nowLeft >= left && nowRight >= right, qPrintable(QString::number(depth)));
      QCOMPARE(nowLeft, nowRight);
      left = nowLeft;
      right = nowRight;
    }
  }
};

QTEST_GUILESS_MAIN(StripRulesTests)
#include "StripRulesTests.moc"
