// The drag protocol every view follows: the movement that turns a press into a drag, the
// modifiers that extend the selection, the number a drag of several items shows, and the end of
// a drag nothing took.
#include <QSignalSpy>
#include <QTest>
#include <string>

#include "VellorayApp/canvas/CanvasSelection.h"
#include "VellorayCore/Draft.h"

using velloray::app::CanvasSelection;
using velloray::core::Container;
using velloray::core::Draft;
using velloray::core::GridMetrics;
using velloray::core::Uuid;

namespace {

// An empty draft that counts the edits asked of it.
class CountingSurface : public CanvasSelection::Surface {
 public:
  const Draft& draft() const override { return m_draft; }
  const GridMetrics& metrics() const override { return m_metrics; }
  bool edit(const CanvasSelection::DraftEdit&) override {
    ++edits;
    return true;
  }
  int edits = 0;

 private:
  Draft m_draft;
  GridMetrics m_metrics;
};

}  // namespace

class CanvasSelectionTests : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void extendsSelection_data() {
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("extends");
    QTest::newRow("none") << int(Qt::NoModifier) << false;
    QTest::newRow("Shift") << int(Qt::ShiftModifier) << true;
    QTest::newRow("Control") << int(Qt::ControlModifier) << true;
    // Qt names Command on macOS Control, and the Control key Meta; either extends.
    QTest::newRow("Meta") << int(Qt::MetaModifier) << true;
    QTest::newRow("Alt alone") << int(Qt::AltModifier) << false;
    QTest::newRow("keypad alone") << int(Qt::KeypadModifier) << false;
    QTest::newRow("Shift with Alt") << int(Qt::ShiftModifier | Qt::AltModifier) << true;
  }
  void extendsSelection() {
    QFETCH(int, modifiers);
    QFETCH(bool, extends);
    QCOMPARE(CanvasSelection::extendsSelection(modifiers), extends);
  }

  void passesDragThreshold_data() {
    QTest::addColumn<qreal>("dx");
    QTest::addColumn<qreal>("dy");
    QTest::addColumn<bool>("passes");
    QTest::newRow("still") << 0.0 << 0.0 << false;
    QTest::newRow("a jitter on both axes") << 3.9 << -3.9 << false;
    QTest::newRow("four to the right") << 4.0 << 0.0 << true;
    QTest::newRow("four up") << 0.0 << -4.0 << true;
    QTest::newRow("far to the left") << -40.0 << 1.0 << true;
  }
  void passesDragThreshold() {
    QFETCH(qreal, dx);
    QFETCH(qreal, dy);
    QFETCH(bool, passes);
    QCOMPARE(CanvasSelection::passesDragThreshold(dx, dy), passes);
  }

  // The number shows only while the drag carries more than the picture under the pointer: a
  // selection dragged by one of its items, not an item dragged from outside the selection.
  void dragBadge_data() {
    QTest::addColumn<int>("selected");
    QTest::addColumn<bool>("grabSelected");
    QTest::addColumn<bool>("fromLibrary");
    QTest::addColumn<QString>("badge");
    QTest::newRow("a lone item") << 0 << false << false << QString();
    QTest::newRow("the only selected item") << 1 << true << false << QString();
    QTest::newRow("three selected, one grabbed") << 3 << true << false << QStringLiteral("3");
    QTest::newRow("twelve selected") << 12 << true << false << QStringLiteral("12");
    QTest::newRow("an item beside the selection") << 3 << false << false << QString();
    QTest::newRow("a library app over a selection") << 3 << false << true << QString();
  }
  void dragBadge() {
    QFETCH(int, selected);
    QFETCH(bool, grabSelected);
    QFETCH(bool, fromLibrary);
    QFETCH(QString, badge);
    CountingSurface surface;
    CanvasSelection canvas(surface);
    std::vector<Uuid> ids;
    for (int at = 0; at < selected; ++at) {
      ids.push_back(Uuid::random());
      canvas.click(ids.back(), true);
    }
    QCOMPARE(canvas.dragBadge(), QString());
    QSignalSpy dragging(&canvas, &CanvasSelection::draggingChanged);
    if (fromLibrary) {
      canvas.beginLibraryDrag(std::string("com.example.notes"));
    } else {
      canvas.beginDrag(grabSelected ? ids.back() : Uuid::random());
    }
    QCOMPARE(canvas.property("dragBadge").toString(), badge);
    canvas.endDrag();
    QCOMPARE(canvas.dragBadge(), QString());
    // The view hears of each change through the drag's own signal.
    QCOMPARE(dragging.count(), 2);
  }

  // Released over nothing that takes a drop: the drag and its target go, and nothing is edited.
  void aDragNothingTookEndsWithoutAnEdit() {
    CountingSurface surface;
    CanvasSelection canvas(surface);
    QSignalSpy dragging(&canvas, &CanvasSelection::draggingChanged);
    const Uuid id = Uuid::random();
    canvas.beginDrag(id);
    canvas.setDropTarget(
        CanvasSelection::DropTarget{Container::dock(), std::nullopt, std::nullopt});
    canvas.endDrag();
    QVERIFY(!canvas.dragActive());
    QVERIFY(!canvas.dropTarget());
    QCOMPARE(surface.edits, 0);
    QCOMPARE(dragging.count(), 2);
    // The dragged item stays selected, as after any drag.
    QCOMPARE(canvas.selection(), std::vector<Uuid>{id});
  }
};

QTEST_GUILESS_MAIN(CanvasSelectionTests)
#include "CanvasSelectionTests.moc"
