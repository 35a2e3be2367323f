/*
 * Builds small trees of QQuickItems without a window, passes the root and a window size to
 * controlFrames or controlFramesJSON, and compares the frames that come back. An item gets its
 * name through the demoAnchor property that addItem sets; the expected result holds only items
 * that are both marked and visible. One test checks the numbers, the other the order and form of
 * the JSON text.
 */
#include <QJsonDocument>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include "VellorayApp/automation/ControlFrames.h"

using namespace Qt::StringLiterals;

namespace {

QQuickItem* addItem(QQuickItem* parent, QRectF frame, const QString& anchor = {}) {
  auto* item = new QQuickItem(parent);
  item->setPosition(frame.topLeft());
  item->setSize(frame.size());
  if (!anchor.isEmpty()) {
    item->setProperty("demoAnchor", anchor);
  }
  return item;
}

}  // namespace

class ControlFramesTests : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void reportsMarkedVisibleItemsInWindowCoordinates() {
    QQuickItem root;
    root.setSize({1000, 800});
    QQuickItem* panel = addItem(&root, {100, 200, 400, 300});
    // A child of panel, so the offsets of both must be added up: its left edge is at 100 + 10, its
    // top at 200 + 20.
    addItem(panel, {10, 20, 101, 31}, u"arrange.byColor"_s);
    QQuickItem* hidden = addItem(&root, {0, 0, 10, 10}, u"hidden"_s);
    hidden->setVisible(false);
    addItem(&root, {0, 0, 50, 50});  // unmarked

    const QJsonObject frames = velloray::app::controlFrames(root, {1000, 800});
    QCOMPARE(frames[u"window"_s].toObject()[u"width"_s].toInteger(), 1000);
    QCOMPARE(frames[u"window"_s].toObject()[u"height"_s].toInteger(), 800);
    const QJsonObject controls = frames[u"controls"_s].toObject();
    QCOMPARE(controls.keys(), QStringList{u"arrange.byColor"_s});

    // Centre (160.5, 235.5) in a 1000 × 800 window.
    const QJsonObject chip = controls[u"arrange.byColor"_s].toObject();
    // Fractions of the window, rounded to three decimals: 160.5 / 1000 = 0.1605 gives 0.161, and
    // 235.5 / 800 = 0.294375 gives 0.294.
    QCOMPARE(chip[u"x"_s].toDouble(), 0.161);
    QCOMPARE(chip[u"y"_s].toDouble(), 0.294);
    QCOMPARE(chip[u"px"_s].toInteger(), 161);
    QCOMPARE(chip[u"py"_s].toInteger(), 236);
    QCOMPARE(chip[u"w"_s].toInteger(), 101);
    QCOMPARE(chip[u"h"_s].toInteger(), 31);
  }

  void jsonHasSortedKeys() {
    QQuickItem root;
    // Added in reverse order, so keys in the order of the children would fail.
    addItem(&root, {0, 0, 10, 10}, u"zeta"_s);
    addItem(&root, {0, 0, 10, 10}, u"alpha"_s);
    const QByteArray json = velloray::app::controlFramesJSON(root, {100, 100});
    QVERIFY(json.indexOf("\"alpha\"") < json.indexOf("\"zeta\""));
    QVERIFY(json.indexOf("\"controls\"") < json.indexOf("\"window\""));
    QVERIFY(json.contains('\n'));  // pretty-printed
    QVERIFY(!QJsonDocument::fromJson(json).isNull());
  }
};

QTEST_MAIN(ControlFramesTests)
#include "ControlFramesTests.moc"
