// The page strip's rules: its scrolling by itself under a drag near its ends, its zoom steps and
// the size of its pages, whose labels must stay readable.
#include <QFont>
#include <QFontMetricsF>
#include <QTest>

#include "VellorayApp/canvas/PageGeometry.h"
#include "VellorayApp/canvas/StripRules.h"

namespace strip = velloray::app::strip;
using velloray::app::PageGeometry;
using velloray::core::GridMetrics;

namespace {

GridMetrics grid(int columns, int rows, double screenWidth, double screenHeight) {
  GridMetrics metrics(columns, rows, 4, 3, 3);
  metrics.raw["homeScreenWidth"] = screenWidth;
  metrics.raw["homeScreenHeight"] = screenHeight;
  return metrics;
}

const GridMetrics kPhone = grid(4, 6, 390, 844);
// The largest iPad: six narrow columns on a portrait screen.
const GridMetrics kPad = grid(6, 5, 1024, 1366);

}  // namespace

Q_DECLARE_METATYPE(GridMetrics)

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

  void zoomStep_data() {
    QTest::addColumn<int>("percent");
    QTest::addColumn<int>("steps");
    QTest::addColumn<int>("step");
    QTest::newRow("in from the default") << 100 << 1 << 110;
    QTest::newRow("out from the default") << 100 << -1 << 90;
    QTest::newRow("in at the largest stays") << 200 << 1 << 200;
    QTest::newRow("out at the smallest stays") << 50 << -1 << 50;
    QTest::newRow("in from between steps") << 130 << 1 << 150;
    QTest::newRow("out from between steps") << 130 << -1 << 125;
    QTest::newRow("in from below the range") << 20 << 1 << 50;
    QTest::newRow("out from above the range") << 500 << -1 << 200;
    QTest::newRow("no steps take the nearest") << 130 << 0 << 125;
    QTest::newRow("two in (a wheel's two notches)") << 100 << 2 << 125;
    QTest::newRow("three out, past the smallest") << 67 << -3 << 50;
  }
  void zoomStep() {
    QFETCH(int, percent);
    QFETCH(int, steps);
    QFETCH(int, step);
    QCOMPARE(strip::zoomStep(percent, steps), step);
  }

  // Every step can be reached from the default and back, one key at a time.
  void zoomStepsWalkTheWholeRange() {
    QList<int> in{100};
    while (strip::zoomStep(in.back(), 1) != in.back()) {
      in << strip::zoomStep(in.back(), 1);
    }
    QList<int> out{100};
    while (strip::zoomStep(out.back(), -1) != out.back()) {
      out << strip::zoomStep(out.back(), -1);
    }
    QCOMPARE(in, (QList<int>{100, 110, 125, 150, 175, 200}));
    QCOMPARE(out, (QList<int>{100, 90, 80, 75, 67, 50}));
  }

  // A strip 548 high (the 1360 × 840 window) unless the row says otherwise.
  void pageSize_data() {
    QTest::addColumn<GridMetrics>("metrics");
    QTest::addColumn<bool>("pad");
    QTest::addColumn<double>("available");
    QTest::addColumn<int>("zoom");
    QTest::addColumn<double>("height");
    QTest::newRow("iPhone fits the strip's height") << kPhone << false << 548.0 << 100 << 504.0;
    QTest::newRow("iPhone zoomed in") << kPhone << false << 548.0 << 150 << 756.0;
    QTest::newRow("iPhone zoomed out") << kPhone << false << 548.0 << 50 << 252.0;
    QTest::newRow("a low strip keeps 300") << kPhone << false << 200.0 << 100 << 300.0;
    QTest::newRow("iPad grows to readable labels") << kPad << true << 548.0 << 100 << 677.0;
    QTest::newRow("iPad zoomed out") << kPad << true << 548.0 << 50 << 338.5;
    QTest::newRow("iPad in a strip taller than that fits it")
        << kPad << true << 1000.0 << 100 << 956.0;
    QTest::newRow("a zoom between steps takes the nearest")
        << kPhone << false << 548.0 << 130 << 630.0;
    QTest::newRow("a zoom outside the steps is the default")
        << kPhone << false << 548.0 << 400 << 504.0;
  }
  void pageSize() {
    QFETCH(GridMetrics, metrics);
    QFETCH(bool, pad);
    QFETCH(double, available);
    QFETCH(int, zoom);
    QFETCH(double, height);
    const strip::PageSize size = strip::pageSize(available, metrics, pad, zoom);
    QCOMPARE(size.height, height);
    QCOMPARE(size.width, height * *metrics.screenWidth() / *metrics.screenHeight());
  }

  // At the default size an iPad's full page draws labels of at least the readable size, and the
  // names of its apps fit under their icons, whatever the window's height.
  void padLabelsAreReadableAtTheDefaultSize_data() {
    QTest::addColumn<double>("available");
    QTest::newRow("960 × 720 window") << 428.0;
    QTest::newRow("1360 × 840 window") << 548.0;
    QTest::newRow("a tall window") << 1000.0;
  }
  void padLabelsAreReadableAtTheDefaultSize() {
    QFETCH(double, available);
    const strip::PageSize size = strip::pageSize(available, kPad, true, 100);
    const auto geometry = PageGeometry::make({}, 6, 5, size.width, size.height);
    QVERIFY2(geometry.labelSize() >= strip::kReadableLabelSize,
             qPrintable(QString::number(geometry.labelSize())));
    QFont font;
    font.setPixelSize(qRound(geometry.labelSize()));
    font.setWeight(QFont::Medium);
    const QFontMetricsF metrics(font);
    // The label is cut at 1.22 icons wide (ItemCellView).
    for (const char* name : {"App 123", "Calendar", "Settings", "Weather", "Podcasts"}) {
      QVERIFY2(metrics.horizontalAdvance(QString::fromLatin1(name)) <= 1.22 * geometry.iconSize(),
               name);
    }
  }

  // The height found for a label size is the least that reaches it, as the page draws it.
  void pageHeightForLabelsIsTheLeastThatReachesThem_data() {
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("rows");
    QTest::addColumn<double>("aspect");
    QTest::addColumn<double>("label");
    QTest::newRow("iPad, narrow cells") << 6 << 5 << 1024.0 / 1366 << 11.0;
    QTest::newRow("iPhone") << 4 << 6 << 390.0 / 844 << 11.0;
    QTest::newRow("many rows, low cells") << 4 << 12 << 390.0 / 844 << 10.0;
  }
  void pageHeightForLabelsIsTheLeastThatReachesThem() {
    QFETCH(int, columns);
    QFETCH(int, rows);
    QFETCH(double, aspect);
    QFETCH(double, label);
    const double height = strip::pageHeightForLabels(columns, rows, aspect, label);
    const auto labelAt = [&](double h) {
      return PageGeometry::make({}, columns, rows, h * aspect, h).labelSize();
    };
    QVERIFY(labelAt(height) >= label);
    QVERIFY(labelAt(height - 1) < label);
  }
};

QTEST_MAIN(StripRulesTests)
#include "StripRulesTests.moc"
