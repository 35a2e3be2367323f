// The drag protocol every view follows: the movement that turns a press into a drag, the
// modifiers that extend the selection, and the end of a drag nothing took.
#include <QSignalSpy>
#include <QTest>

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
