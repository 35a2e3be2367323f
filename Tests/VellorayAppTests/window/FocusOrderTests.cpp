// The order Tab visits the window's controls in, how a walk is held against it, and when a
// control shows its focus ring.
#include <QTest>
#include <set>

#include "VellorayApp/window/FocusOrder.h"

using namespace Qt::StringLiterals;
using namespace velloray::app;
using namespace velloray::app::window;

class FocusOrderTests : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // The stops go down the sidebar, along the header, over the centre, along the toolbar and
  // into the right panel, as the window reads; no name stands for two places.
  void stopsFollowTheWindowsReadingOrder() {
    const auto stops = focusOrder();
    std::set<QString> names;
    for (std::size_t at = 0; at < stops.size(); ++at) {
      const QString name = QString::fromUtf16(stops[at].name);
      QVERIFY2(names.insert(name).second, qPrintable(name));
      if (at > 0) {
        QVERIFY2(stops[at - 1].region <= stops[at].region, qPrintable(name));
      }
    }
    QCOMPARE(stops.front().region, FocusRegion::Sidebar);
    QCOMPARE(stops.back().region, FocusRegion::RightPanel);
    QCOMPARE(focusOrderNames().size(), qsizetype(stops.size()));
    // The toolbar ends with Apply, and the canvas is a single stop between header and toolbar.
    const QStringList order = focusOrderNames();
    QVERIFY(order.indexOf(u"pageSearch"_s) < order.indexOf(u"canvas"_s));
    QVERIFY(order.indexOf(u"canvas"_s) < order.indexOf(u"undoButton"_s));
    QCOMPARE(order.indexOf(u"applyButton"_s), order.indexOf(u"librarySearch"_s) - 1);
  }

  void walks_data() {
    QTest::addColumn<QStringList>("walked");
    QTest::addColumn<int>("breakAt");
    QTest::newRow("nothing walked") << QStringList() << -1;
    QTest::newRow("the sample in the rail, nothing to undo")
        << QStringList{u"sampleRow"_s,  u"backupsButton"_s, u"agentsButton"_s,  u"sidebarToggle"_s,
                       u"pageSearch"_s, u"canvas"_s,        u"arrangeButton"_s, u"librarySearch"_s}
        << -1;
    QTest::newRow("two devices, backups open, chips out")
        << QStringList{u"deviceRow"_s,     u"deviceRow"_s,     u"sampleRow"_s,
                       u"backupsButton"_s, u"restoreButton"_s, u"restoreButton"_s,
                       u"agentsButton"_s,  u"pageSearch"_s,    u"canvas"_s,
                       u"undoButton"_s,    u"redoButton"_s,    u"arrangeChip"_s,
                       u"arrangeChip"_s,   u"arrangeChip"_s,   u"applyButton"_s,
                       u"librarySearch"_s}
        << -1;
    QTest::newRow("the welcome view") << QStringList{u"sampleRow"_s, u"fileManagerButton"_s,
                                                     u"sampleButton"_s, u"librarySearch"_s}
                                      << -1;
    QTest::newRow("the toolbar before the canvas")
        << QStringList{u"pageSearch"_s, u"undoButton"_s, u"canvas"_s} << 2;
    QTest::newRow("a control the table does not know")
        << QStringList{u"sampleRow"_s, u"pageMenuButton"_s} << 1;
    QTest::newRow("the canvas taking two stops") << QStringList{u"canvas"_s, u"canvas"_s} << 1;
    QTest::newRow("a row coming back after another stop")
        << QStringList{u"deviceRow"_s, u"sampleRow"_s, u"deviceRow"_s} << 2;
    QTest::newRow("the right panel before the sidebar")
        << QStringList{u"librarySearch"_s, u"sampleRow"_s} << 1;
  }
  void walks() {
    QFETCH(QStringList, walked);
    QFETCH(int, breakAt);
    QCOMPARE(focusOrderBreak(walked).value_or(-1), qsizetype(breakAt));
    QCOMPARE(FocusOrder::breakAt(walked), breakAt);
  }

  // The ring marks where the keyboard put the focus, never where a click did.
  void focusRing_data() {
    QTest::addColumn<bool>("activeFocus");
    QTest::addColumn<Qt::FocusReason>("reason");
    QTest::addColumn<bool>("shown");
    QTest::newRow("Tab") << true << Qt::TabFocusReason << true;
    QTest::newRow("Shift+Tab") << true << Qt::BacktabFocusReason << true;
    QTest::newRow("a shortcut (Ctrl+F)") << true << Qt::ShortcutFocusReason << true;
    QTest::newRow("a click") << true << Qt::MouseFocusReason << false;
    QTest::newRow("the window coming back") << true << Qt::ActiveWindowFocusReason << false;
    QTest::newRow("a popup closing") << true << Qt::PopupFocusReason << false;
    QTest::newRow("set by the program") << true << Qt::OtherFocusReason << false;
    QTest::newRow("Tab, then focus gone") << false << Qt::TabFocusReason << false;
  }
  void focusRing() {
    QFETCH(bool, activeFocus);
    QFETCH(Qt::FocusReason, reason);
    QFETCH(bool, shown);
    QCOMPARE(showsFocusRing(activeFocus, reason), shown);
    QCOMPARE(FocusOrder::showsRing(activeFocus, reason), shown);
  }
};

QTEST_GUILESS_MAIN(FocusOrderTests)
#include "FocusOrderTests.moc"
