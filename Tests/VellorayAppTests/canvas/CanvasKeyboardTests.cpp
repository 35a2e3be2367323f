// The canvas's keyboard: what each key means in each state, where the focus and a lifted item go
// (reading order, rows, page ends, shorter pages, a new last page, the Dock and the Shelf), and
// the moves with keys, which end in one edit through the drop every pointer drag uses.
#include <QSignalSpy>
#include <QTest>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Support/DraftText.h"
#include "VellorayApp/canvas/CanvasKeyboard.h"
#include "VellorayApp/canvas/CanvasMap.h"
#include "VellorayApp/canvas/CanvasSelection.h"
#include "VellorayApp/canvas/KeyAction.h"
#include "VellorayCore/Draft.h"

using velloray::app::CanvasKeyboard;
using velloray::app::CanvasMap;
using velloray::app::CanvasPlace;
using velloray::app::CanvasSelection;
using velloray::app::KeyAction;
using velloray::app::KeyStep;
using velloray::core::Container;
using velloray::core::Draft;
using velloray::core::GridMetrics;
using velloray::core::Uuid;
using velloray::testsupport::describe;
using velloray::testsupport::idOf;
using velloray::testsupport::labelOf;
using velloray::testsupport::parseDraft;
using Kind = KeyAction::Kind;

// Lets QTest carry these types in data columns and QFETCH read them back. The macro has to stand
// at global scope, outside the unnamed namespace below.
Q_DECLARE_METATYPE(KeyAction)
Q_DECLARE_METATYPE(KeyStep)

namespace {

// Page 1 holds two rows (a–d, e f), page 2 one short row, page 3 nothing, page 4 one app, and
// page 5 a 2 × 2 widget with apps beside it (q r / s t) and under it (u).
constexpr const char* kLayout =
    "dock[j k] p[a b c d e f] p[g h] p[] p[i] p[w:clock q r s t u] shelf[l m n o p]";

// A draft that takes edits as the editor does: on a copy, committed only when they succeed,
// and told to the keyboard.
class EditingSurface : public CanvasSelection::Surface {
 public:
  explicit EditingSurface(Draft draft) : m_draft(std::move(draft)) {}
  const Draft& draft() const override { return m_draft; }
  const GridMetrics& metrics() const override { return m_metrics; }
  bool edit(const CanvasSelection::DraftEdit& operation) override {
    Draft copy = m_draft;
    if (!operation(copy)) {
      // A refusal is only counted: the layout is as before, so the keyboard is not told of
      // anything.
      ++refusals;
      return false;
    }
    // Replaced before draftChanged is called, so that draft() already returns the new layout when
    // the keyboard hears of the edit.
    m_draft = std::move(copy);
    ++edits;
    if (keyboard != nullptr) {
      keyboard->draftChanged();
    }
    return true;
  }
  int edits = 0;
  int refusals = 0;
  // Not owned. It is null until Canvas sets it, which is why edit checks it before use.
  CanvasKeyboard* keyboard = nullptr;

 private:
  Draft m_draft;
  // Four columns, six rows, four in the Dock; a device allows six pages here.
  GridMetrics m_metrics{[] {
    GridMetrics metrics(4, 6, 4, 3, 3);
    // kLayout has five pages, so a limit of six leaves room for exactly one new last page.
    metrics.raw["homeScreenIconMaxPages"] = velloray::core::PlistValue(std::int64_t{6});
    return metrics;
  }()};
};

// One canvas for a test: a surface holding the parsed layout, the selection built on it, and the
// keyboard that belongs to the selection. The helpers translate between the labels of the layout
// text and the ids the canvas classes work with, so tests can be written in labels.
struct Canvas {
  explicit Canvas(const char* layout = kLayout) : surface(parseDraft(layout)), selection(surface) {
    // Closes the loop: a drop made with keys edits the draft through the surface, and the surface
    // then reports back to this same keyboard. Without this line draftChanged would not be called
    // after an edit.
    surface.keyboard = selection.keyboard();
    // Two columns arrange the Shelf as l m / n o / p, the same width the CanvasMap tests below
    // pass.
    selection.keyboard()->setShelfColumns(2);
  }
  CanvasKeyboard& keyboard() { return *selection.keyboard(); }
  Uuid id(const char* label) const { return idOf(surface.draft(), label); }
  // Returns a null string when nothing has the focus. The id is looked up in the present draft and
  // the result dereferenced, so a focus left on an item that is gone would break here.
  QString focused() const {
    const auto& focus = selection.keyboard()->focus();
    return focus ? QString::fromStdString(labelOf(*surface.draft().item(*focus))) : QString();
  }
  QStringList selected() const {
    QStringList labels;
    // Sorted by layout, so the expected lists do not depend on the order in which the keys
    // selected the items.
    for (const Uuid& id : selection.inLayoutOrder(selection.selection())) {
      labels << QString::fromStdString(labelOf(*surface.draft().item(id)));
    }
    return labels;
  }
  // Presses keys named as in a menu: "Space", "Right", "Ctrl+Space", "Shift+Down", "Page Down".
  void press(const QString& keys) {
    static const std::map<QString, int> kKeys = {
        {"Space", Qt::Key_Space},   {"Right", Qt::Key_Right},       {"Left", Qt::Key_Left},
        {"Up", Qt::Key_Up},         {"Down", Qt::Key_Down},         {"Home", Qt::Key_Home},
        {"End", Qt::Key_End},       {"PageDown", Qt::Key_PageDown}, {"PageUp", Qt::Key_PageUp},
        {"Return", Qt::Key_Return}, {"Escape", Qt::Key_Escape},     {"A", Qt::Key_A},
        {"F2", Qt::Key_F2}};
    // Chords are split at spaces, so a key's own name must not contain one: Page Down is written
    // PageDown.
    for (const QString& chord : keys.split(' ', Qt::SkipEmptyParts)) {
      int modifiers = Qt::NoModifier;
      QStringList parts = chord.split('+');
      const QString key = parts.takeLast();
      for (const QString& modifier : parts) {
        // Anything before a plus sign other than Ctrl counts as Shift, so a new modifier needs a
        // case of its own here.
        modifiers |= modifier == "Ctrl" ? Qt::ControlModifier : Qt::ShiftModifier;
      }
      // An unknown key fails the test here, before at() could throw. The macro returns from press
      // alone, so the calling test still runs on to its own checks.
      QVERIFY2(kKeys.contains(key), qPrintable(key));
      keyboard().press(kKeys.at(key), modifiers);
    }
  }

  // Must be declared before selection: members are built in this order, and selection's
  // constructor takes the surface.
  EditingSurface surface;
  CanvasSelection selection;
};

// Writes a place in the form the liftedSteps table uses, with pages counted from one and places
// from zero: index 5 in Container::page(0) becomes "page 1 at 5". No place at all becomes
// "nowhere", so a step that leads nowhere can be compared as text too.
QString placeText(const std::optional<CanvasPlace>& place) {
  if (!place) {
    return "nowhere";
  }
  switch (place->container.kind()) {
    case Container::Kind::page:
      return QString("page %1 at %2").arg(place->container.pageIndex() + 1).arg(place->index);
    case Container::Kind::dock:
      return QString("dock at %1").arg(place->index);
    case Container::Kind::shelf:
      return QString("shelf at %1").arg(place->index);
    case Container::Kind::folder:
      return QString("folder at %1").arg(place->index);
  }
  return {};
}

// The reverse of placeText for the Dock, the Shelf and pages: "page 2 at 1" splits into four
// words, the last giving index 1 and the second, less one, Container::page(1). Text that starts
// with another word is read as a page, so a folder or "nowhere" cannot be given as a starting
// place.
CanvasPlace placeOf(const QString& text) {
  const QStringList words = text.split(' ');
  const int index = words.last().toInt();
  if (words[0] == "dock") {
    return {Container::dock(), index};
  }
  if (words[0] == "shelf") {
    return {Container::shelf(), index};
  }
  return {Container::page(words[1].toInt() - 1), index};
}

}  // namespace

// Most tests come in pairs: Qt Test calls the function ending in _data to fill a table, then runs
// the function of the same name once for each row. The two names must stay in step, and so must
// the column names and those given to QFETCH. Each run that needs a canvas builds its own, so no
// row depends on an earlier one.
class CanvasKeyboardTests : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void keyAction_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("lifted");
    QTest::addColumn<bool>("onFolder");
    QTest::addColumn<KeyAction>("expected");
    const int none = Qt::NoModifier;
    const int shift = Qt::ShiftModifier;
    const int ctrl = Qt::ControlModifier;
    // An expected value of {} is a default KeyAction: the canvas leaves that key alone.
    const auto row = [](const char* name, int key, int modifiers, bool lifted, bool onFolder,
                        KeyAction expected) {
      QTest::newRow(name) << key << modifiers << lifted << onFolder << expected;
    };
    row("Right moves the focus", Qt::Key_Right, none, false, false, {Kind::focus, KeyStep::right});
    row("Up moves the focus", Qt::Key_Up, none, false, false, {Kind::focus, KeyStep::up});
    // Qt sets KeypadModifier on keys of the keypad, so it must not count as a modifier the user
    // holds down.
    row("keypad arrows are arrows", Qt::Key_Left, Qt::KeypadModifier, false, false,
        {Kind::focus, KeyStep::left});
    row("Home", Qt::Key_Home, none, false, false, {Kind::focus, KeyStep::first});
    row("End", Qt::Key_End, none, false, false, {Kind::focus, KeyStep::last});
    row("Ctrl+Page Down", Qt::Key_PageDown, ctrl, false, false, {Kind::focus, KeyStep::nextPage});
    row("Ctrl+Page Up", Qt::Key_PageUp, ctrl, false, false, {Kind::focus, KeyStep::previousPage});
    row("Shift+Down extends", Qt::Key_Down, shift, false, false, {Kind::extend, KeyStep::down});
    row("Ctrl+Right is not the canvas's", Qt::Key_Right, ctrl, false, false, {});
    row("Ctrl+Space toggles", Qt::Key_Space, ctrl, false, false, {Kind::toggle});
    row("Ctrl+A selects the page", Qt::Key_A, ctrl, false, false, {Kind::selectAll});
    row("A alone is not a canvas key", Qt::Key_A, none, false, false, {});
    row("Space lifts", Qt::Key_Space, none, false, false, {Kind::lift});
    row("Shift+Space does not lift", Qt::Key_Space, shift, false, false, {});
    row("Return opens a folder", Qt::Key_Return, none, false, true, {Kind::open});
    // Qt reports the keypad's Enter as Key_Enter, a different code from Key_Return, so both need
    // to be handled.
    row("Enter opens a folder", Qt::Key_Enter, Qt::KeypadModifier, false, true, {Kind::open});
    row("Return on an app does nothing", Qt::Key_Return, none, false, false, {});
    row("F2 renames a folder", Qt::Key_F2, none, false, true, {Kind::rename});
    row("F2 on an app does nothing", Qt::Key_F2, none, false, false, {});
    row("Shift+F10 opens the menu", Qt::Key_F10, shift, false, false, {Kind::menu});
    row("the Menu key opens the menu", Qt::Key_Menu, none, false, false, {Kind::menu});
    row("F10 alone is the window's", Qt::Key_F10, none, false, false, {});
    row("Escape is the window's until something is lifted", Qt::Key_Escape, none, false, false, {});
    row("Delete stays the window's", Qt::Key_Delete, none, false, false, {});
    row("lifted: Right moves it", Qt::Key_Right, none, true, false,
        {Kind::moveLifted, KeyStep::right});
    row("lifted: Down moves it a row", Qt::Key_Down, none, true, false,
        {Kind::moveLifted, KeyStep::down});
    row("lifted: Page Down", Qt::Key_PageDown, none, true, false,
        {Kind::moveLifted, KeyStep::nextPage});
    row("lifted: Ctrl+Page Up", Qt::Key_PageUp, ctrl, true, false,
        {Kind::moveLifted, KeyStep::previousPage});
    row("lifted: End", Qt::Key_End, none, true, false, {Kind::moveLifted, KeyStep::last});
    row("lifted: Shift+Right is nothing", Qt::Key_Right, shift, true, false, {});
    row("lifted: Space drops", Qt::Key_Space, none, true, false, {Kind::drop});
    row("lifted: Return drops, even on a folder", Qt::Key_Return, none, true, true, {Kind::drop});
    row("lifted: Escape puts it back", Qt::Key_Escape, none, true, false, {Kind::cancel});
    row("lifted: Ctrl+A is nothing", Qt::Key_A, ctrl, true, false, {});
    row("lifted: the menu waits", Qt::Key_Menu, none, true, false, {});
  }
  void keyAction() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, lifted);
    QFETCH(bool, onFolder);
    QFETCH(KeyAction, expected);
    const KeyAction action = velloray::app::keyAction(key, modifiers, {lifted, onFolder});
    QCOMPARE(int(action.kind), int(expected.kind));
    // Only these three kinds go in a direction. For the others the step carries no meaning, and
    // the rows above leave it out.
    if (expected.kind == Kind::focus || expected.kind == Kind::extend ||
        expected.kind == Kind::moveLifted) {
      QCOMPARE(int(action.step), int(expected.step));
    }
  }

  // Where the focus goes: over items only, passing empty pages by.
  void focusSteps_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<KeyStep>("step");
    QTest::addColumn<QString>("to");  // "" for nowhere
    const auto row = [](const char* name, const char* from, KeyStep step, const char* to) {
      QTest::newRow(name) << QString(from) << step << QString(to);
    };
    // The pages that matter here, by rows of four columns: page 1 is a b c d / e f, and page 5 has
    // w:clock over the first two columns of two rows, with q r and s t beside it and u below.
    row("right in a row", "a", KeyStep::right, "b");
    row("right at a page's end goes on to the next page", "f", KeyStep::right, "g");
    row("right passes an empty page", "h", KeyStep::right, "i");
    row("left at a page's start goes to the previous page's last", "g", KeyStep::left, "f");
    row("left from the very first leads nowhere", "a", KeyStep::left, "");
    row("right from the very last leads nowhere", "u", KeyStep::right, "");
    row("down keeps the column", "b", KeyStep::down, "f");
    // d is in the fourth column, but the second row holds only e and f, so the focus goes to f.
    row("down onto a short row takes the nearest", "d", KeyStep::down, "f");
    row("up from the first row leads nowhere", "c", KeyStep::up, "");
    // f is in the second column of the page's last row, and k is second in the Dock, so the column
    // is kept across containers. The same holds on the way to the Shelf, from k to m.
    row("down from the last row into the Dock", "f", KeyStep::down, "k");
    row("up from the Dock to the page", "j", KeyStep::up, "e");
    row("down from the Dock onto the Shelf", "k", KeyStep::down, "m");
    row("down on the Shelf by its own rows", "l", KeyStep::down, "n");
    row("up from the Shelf's first row to the Dock", "l", KeyStep::up, "j");
    row("along the Dock", "j", KeyStep::right, "k");
    // Unlike a page's end, from which Right goes on to the next page, the Dock's end does not lead
    // on to the Shelf; only Down does.
    row("the Dock's end is its end", "k", KeyStep::right, "");
    row("Home", "c", KeyStep::first, "a");
    row("End", "c", KeyStep::last, "f");
    // Rows must be found from the cells and not by counting: q has index 1 on its page, and four
    // further on is index 5, which is u and not s.
    row("beside a widget, down stays beside it", "q", KeyStep::down, "s");
    row("under a widget, up reaches it", "u", KeyStep::up, "w:clock");
    row("from a widget, down goes below it", "w:clock", KeyStep::down, "u");
    row("the next page passes empty ones", "g", KeyStep::nextPage, "i");
    // The focus starts at the new page's first item whatever its old place was: c at index 2 leads
    // to g. A lifted item keeps its index instead, as liftedSteps shows.
    row("the next page starts at its first", "c", KeyStep::nextPage, "g");
    row("the previous page", "i", KeyStep::previousPage, "g");
    row("no page after the last", "q", KeyStep::nextPage, "");
    row("the Dock has no pages", "j", KeyStep::nextPage, "");
  }
  void focusSteps() {
    QFETCH(QString, from);
    QFETCH(KeyStep, step);
    QFETCH(QString, to);
    const Draft draft = parseDraft(kLayout);
    // Four columns on a page, two on the Shelf and at most six pages, matching the metrics and the
    // Shelf width of Canvas.
    CanvasMap map = CanvasMap::of(draft, {4, 3, 2, 6});
    const auto start = CanvasMap::locate(draft, idOf(draft, from.toStdString()));
    QVERIFY(start);
    const auto next = map.step(*start, step, CanvasMap::Mode::items);
    // A step that leads nowhere, or to a place without an item, ends as a null QString, which
    // compares equal to the empty text of the row.
    const auto id = next ? map.itemAt(*next) : std::nullopt;
    QCOMPARE(id ? QString::fromStdString(labelOf(*draft.item(*id))) : QString(), to);
  }

  // Where a lifted item goes: the places between the items once it is out, each page's end
  // included.
  void liftedSteps_data() {
    QTest::addColumn<QString>("lifted");
    QTest::addColumn<QString>("from");
    QTest::addColumn<KeyStep>("step");
    QTest::addColumn<int>("maxPages");
    QTest::addColumn<QString>("to");
    const auto row = [](const char* name, const char* lifted, const char* from, KeyStep step,
                        const char* to, int maxPages = 6) {
      QTest::newRow(name) << QString(lifted) << QString(from) << step << maxPages << QString(to);
    };
    // With a lifted, page 1 holds b c d e f, so its places run from 0, before b, to 5, after f.
    // Indices in this table are counted without the lifted item.
    row("right one later", "a", "page 1 at 0", KeyStep::right, "page 1 at 1");
    row("right to the page's end", "a", "page 1 at 4", KeyStep::right, "page 1 at 5");
    row("right from the end onto the next page", "a", "page 1 at 5", KeyStep::right, "page 2 at 0");
    // Place 2 on page 2 is the end, after g and h. The next place is on the empty page 3, which
    // the focus would have passed by.
    row("an empty page is a place", "a", "page 2 at 2", KeyStep::right, "page 3 at 0");
    row("left from a page's start to the previous end", "a", "page 2 at 0", KeyStep::left,
        "page 1 at 5");
    // Without a, the rows are b c d e / f. Place 1 is in the second column, and one row down is 1
    // + 4 = 5, the free place after f.
    row("down a row in the same column", "a", "page 1 at 1", KeyStep::down, "page 1 at 5");
    // Place 3 plus a row of four would be 7, past the end, so the end at 5 is taken.
    row("down onto a short row takes its end", "a", "page 1 at 3", KeyStep::down, "page 1 at 5");
    row("down from the last row into the Dock", "a", "page 1 at 5", KeyStep::down, "dock at 1");
    row("the Dock's end is a place", "a", "dock at 1", KeyStep::right, "dock at 2");
    row("Page Down keeps the place", "a", "page 1 at 1", KeyStep::nextPage, "page 2 at 1");
    // Page 2 holds two items, so place 4 is cut down to 2, the end after h.
    row("Page Down onto a shorter page takes its end", "a", "page 1 at 4", KeyStep::nextPage,
        "page 2 at 2");
    row("Page Up", "g", "page 2 at 1", KeyStep::previousPage, "page 1 at 1");
    row("Page Down past the last page makes a new one", "q", "page 5 at 3", KeyStep::nextPage,
        "page 6 at 0");
    // The same step as in the row before last, but with five pages allowed and five in the layout
    // there is no room for a sixth.
    row("no new page beyond the device's pages", "q", "page 5 at 3", KeyStep::nextPage, "nowhere",
        5);
    row("from the new page back to the last", "q", "page 6 at 0", KeyStep::previousPage,
        "page 5 at 0");
    row("End is the page's end", "a", "page 1 at 0", KeyStep::last, "page 1 at 5");
  }
  void liftedSteps() {
    QFETCH(QString, lifted);
    QFETCH(QString, from);
    QFETCH(KeyStep, step);
    QFETCH(int, maxPages);
    QFETCH(QString, to);
    const Draft draft = parseDraft(kLayout);
    // The lifted item is left out of the map, as it is while a lift is under way, so that the
    // places are those between the remaining items.
    const std::vector<Uuid> excluding{idOf(draft, lifted.toStdString())};
    const CanvasMap map = CanvasMap::of(draft, {4, 3, 2, maxPages}, excluding);
    QCOMPARE(placeText(map.step(placeOf(from), step, CanvasMap::Mode::places)), to);
  }

  // Keys in order, from a focused item: the layout after them, the edits made and refused, and
  // the item that has the focus at the end.
  void moves_data() {
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("layout");
    QTest::addColumn<int>("edits");
    QTest::addColumn<int>("refusals");
    const auto row = [](const char* name, const char* focus, const char* keys, const char* layout,
                        int edits, int refusals = 0) {
      QTest::newRow(name) << QString(focus) << QString(keys) << QString(layout) << edits
                          << refusals;
    };
    // c lifts at place 2 among a b d e f. Two steps to the right make it 4, between e and f, and
    // the whole move counts as one edit.
    row("two places later", "c", "Space Right Right Space",
        "dock[j k] p[a b d e c f] p[g h] p[] p[i]", 1);
    row("Return drops as well", "c", "Space Left Return",
        "dock[j k] p[a c b d e f] p[g h] p[] p[i]", 1);
    row("onto the next page", "b", "Space PageDown Space",
        "dock[j k] p[a c d e f] p[g b h] p[] p[i]", 1);
    row("onto a shorter page's end", "e", "Space PageDown Space",
        "dock[j k] p[a b c d f] p[g h e] p[] p[i]", 1);
    row("past a page's end", "f", "Space Right Space", "dock[j k] p[a b c d e] p[f g h] p[] p[i]",
        1);
    // With f out, its place 5 is the second column of the page's second row, so Down leads to
    // place 1 in the Dock, between j and k.
    row("into the Dock", "f", "Space Down Space", "dock[j f k] p[a b c d e] p[g h] p[] p[i]", 1);
    row("onto a new last page", "u", "Space PageDown Space",
        "dock[j k] p[a b c d e f] p[g h] p[] p[i] p[w:clock q r s t] p[u]", 1);
    // Selects b, then a, and returns to b, so the lift starts from the focused b and takes both.
    // Once they are out, b's place is 0, and on page 2 they land before g in their layout order.
    row("the selection goes along", "b", "Ctrl+Space Left Ctrl+Space Right Space PageDown Space",
        "dock[j k] p[c d e f] p[a b g h] p[] p[i]", 1);
    row("Escape puts it back", "c", "Space Right Right Escape",
        "dock[j k] p[a b c d e f] p[g h] p[] p[i]", 0);
    // Without the widget, q r s t fill the first row and u starts the second, so the first Down
    // reaches u's place and the second the Dock. The drop is tried once and refused, which leaves
    // the layout as it was.
    row("a widget refused by the Dock stays", "w:clock", "Space Down Down Space",
        "dock[j k] p[a b c d e f] p[g h] p[] p[i] p[w:clock q r s t u]", 0, 1);
  }
  void moves() {
    QFETCH(QString, focus);
    QFETCH(QString, keys);
    QFETCH(QString, layout);
    QFETCH(int, edits);
    QFETCH(int, refusals);
    Canvas canvas;
    canvas.keyboard().clicked(QString::fromStdString(canvas.id(qPrintable(focus)).string()));
    canvas.press(keys);
    // Only the beginning is compared, so a row may stop after the last page it is about; page 5 is
    // checked just where a row spells it out. The second argument prints the whole layout on
    // failure.
    QVERIFY2(describe(canvas.surface.draft()).starts_with(layout.toStdString()),
             describe(canvas.surface.draft()).c_str());
    QCOMPARE(canvas.surface.edits, edits);
    QCOMPARE(canvas.surface.refusals, refusals);
    // The moved item keeps the focus, and nothing stays lifted or dragged.
    QCOMPARE(canvas.focused(), focus);
    QVERIFY(!canvas.keyboard().lifted());
    QVERIFY(!canvas.selection.dragActive());
  }

  // While lifted, the drop target is the selection's, as a pointer drag's would be.
  void liftShowsItsTarget() {
    Canvas canvas;
    canvas.keyboard().clicked(QString::fromStdString(canvas.id("c").string()));
    // Attached after the click and before the keys, so it counts only the changes made by the lift
    // itself.
    QSignalSpy targets(&canvas.selection, &CanvasSelection::dropTargetChanged);
    canvas.press("Space Right");
    QVERIFY(canvas.selection.dragActive());
    QCOMPARE(canvas.selection.dragging()->ids, std::vector<Uuid>{canvas.id("c")});
    const auto target = canvas.selection.dropTarget();
    QVERIFY(target);
    QCOMPARE(target->container, Container::page(0));
    // A target names the item to drop before, not an index. With c out the page is a b d e f; c
    // lifts at place 2, before d, and Right makes it 3, before e.
    QCOMPARE(target->before, std::optional<Uuid>(canvas.id("e")));
    QVERIFY(!target->onto);
    // One change when Space sets the first target, one when Right moves it.
    QCOMPARE(targets.count(), 2);
    // Any other edit meanwhile (an undo, Delete) ends the lift.
    canvas.surface.edit([&](Draft& draft) {
      return draft.move({canvas.id("j")}, {Container::shelf(), std::nullopt}, GridMetrics());
    });
    // The edit above went through the surface, which told the keyboard. The lift ends although c
    // itself was not touched, because its places were counted on the layout before the edit.
    QVERIFY(!canvas.keyboard().lifted());
    QVERIFY(!canvas.selection.dragActive());
  }

  void selectionKeys_data() {
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QStringList>("selected");
    QTest::newRow("a click's focus selects nothing more") << "b"
                                                          << "" << QStringList{};
    QTest::newRow("Shift+Right takes both") << "b"
                                            << "Shift+Right" << QStringList{"b", "c"};
    // Extending down adds the item the focus lands on, not those passed in reading order: c, d and
    // e stay out.
    QTest::newRow("Shift+Down takes the ends") << "b"
                                               << "Shift+Down" << QStringList{"b", "f"};
    // Selects b, then c, and then takes b out again, leaving c. Moving the focus between the
    // toggles leaves the selection alone.
    QTest::newRow("Ctrl+Space toggles on and off")
        << "b"
        << "Ctrl+Space Right Ctrl+Space Left Ctrl+Space" << QStringList{"c"};
    QTest::newRow("Ctrl+A takes the page") << "h"
                                           << "Ctrl+A" << QStringList{"g", "h"};
    QTest::newRow("Ctrl+A in the Dock takes the Dock") << "j"
                                                       << "Ctrl+A" << QStringList{"j", "k"};
  }
  void selectionKeys() {
    QFETCH(QString, focus);
    QFETCH(QString, keys);
    QFETCH(QStringList, selected);
    Canvas canvas;
    canvas.keyboard().clicked(QString::fromStdString(canvas.id(qPrintable(focus)).string()));
    canvas.press(keys);
    QCOMPARE(canvas.selected(), selected);
  }

  // What a screen reader says of the focused item.
  void description_data() {
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("description");
    // Counted from zero, while the spoken text counts from one: "Page 1" goes with 0 and page 6
    // with 5. The Dock and the Shelf give -1, since neither is on a page.
    QTest::addColumn<int>("shownPage");
    QTest::newRow("on a page") << "c"
                               << ""
                               << "Page 1, row 1, column 3" << 0;
    // f has index 5: 5 / 4 = 1 gives row 2, and the remainder 1 gives column 2.
    QTest::newRow("second row") << "f"
                                << ""
                                << "Page 1, row 2, column 2" << 0;
    QTest::newRow("in the Dock") << "j"
                                 << ""
                                 << "In the Dock" << -1;
    QTest::newRow("on the Shelf") << "n"
                                  << ""
                                  << "On the Shelf" << -1;
    QTest::newRow("lifted") << "c"
                            << "Space"
                            << "Lifted. Drops at page 1, row 1, column 3" << 0;
    // From place 2 two steps lead to 4, which starts the second row of four: row 2, column 1.
    QTest::newRow("lifted and moved") << "c"
                                      << "Space Right Right"
                                      << "Lifted. Drops at page 1, row 2, column 1" << 0;
    QTest::newRow("lifted onto a new page") << "u"
                                            << "Space PageDown"
                                            << "Lifted. Drops at page 6, row 1, column 1" << 5;
    QTest::newRow("lifted into the Dock") << "f"
                                          << "Space Down"
                                          << "Lifted. Drops in the Dock, place 2" << -1;
    // Shift+Right moves the focus on to b, but with both a and b lifted the places are counted
    // without them, so b's place comes down to 0, the first on the page.
    QTest::newRow("two lifted") << "a"
                                << "Shift+Right Space"
                                << "2 items lifted. Drops at page 1, row 1, column 1" << 0;
    QTest::newRow("put back") << "c"
                              << "Space Right Escape"
                              << "Page 1, row 1, column 3" << 0;
  }
  void description() {
    QFETCH(QString, focus);
    QFETCH(QString, keys);
    QFETCH(QString, description);
    QFETCH(int, shownPage);
    Canvas canvas;
    canvas.keyboard().clicked(QString::fromStdString(canvas.id(qPrintable(focus)).string()));
    canvas.press(keys);
    QCOMPARE(canvas.keyboard().description(), description);
    QCOMPARE(canvas.keyboard().shownPage(), shownPage);
  }

  // An edit that takes the focused item elsewhere leaves the focus at its place; one that takes
  // the last item of a container follows the item.
  void focusStaysAtItsPlace() {
    Canvas canvas;
    canvas.keyboard().clicked(QString::fromStdString(canvas.id("c").string()));
    // c had index 2 on its page. Once it is on the Shelf, d moves up to index 2 and takes the
    // focus.
    canvas.surface.edit([&](Draft& draft) {
      return draft.move({canvas.id("c")}, {Container::shelf(), std::nullopt}, GridMetrics());
    });
    QCOMPARE(canvas.focused(), QString("d"));
    canvas.keyboard().clicked(QString::fromStdString(canvas.id("i").string()));
    // i is the only item on its page, so no neighbour can take the focus, and in the library it is
    // no longer on the canvas: nothing is focused.
    canvas.surface.edit([&](Draft& draft) { return draft.sendToLibrary({canvas.id("i")}); });
    QCOMPARE(canvas.focused(), QString());
  }

  // Return opens the focused folder with the focus inside; closing it brings the focus back to
  // its tile. F2 opens it to edit its name.
  void folderKeys() {
    // The bar in the braces separates the folder's pages: x and y are on the first, z is on the
    // second. Two steps right from x therefore cross from one folder page to the next.
    Canvas canvas("dock[j] p[a Games{x y|z} b]");
    const Uuid games = canvas.id("Games");
    canvas.keyboard().clicked(QString::fromStdString(games.string()));
    canvas.press("Return");
    QCOMPARE(canvas.selection.openFolder(), QString::fromStdString(games.string()));
    QCOMPARE(canvas.focused(), QString("x"));
    QCOMPARE(canvas.keyboard().description(), QString("In the folder Games"));
    canvas.press("Right Right");
    QCOMPARE(canvas.focused(), QString("z"));
    // Turned off first, so that the check below shows that closing the folder makes the keyboard
    // active again. It would pass without proving anything if the keyboard were still active.
    canvas.keyboard().setActive(false);
    canvas.selection.setOpenFolder({});
    QCOMPARE(canvas.focused(), QString("Games"));
    QVERIFY(canvas.keyboard().active());

    canvas.press("F2");
    QCOMPARE(canvas.selection.openFolder(), QString::fromStdString(games.string()));
    QCOMPARE(canvas.keyboard().renamingFolder(), QString::fromStdString(games.string()));
    // Opening by F2 leaves the focus on the folder's tile, where Return moved it to the first item
    // inside.
    QCOMPARE(canvas.focused(), QString("Games"));
    canvas.selection.setOpenFolder({});
    // Closing the folder ends the renaming too, so a later Return does not start with the name
    // being edited.
    QCOMPARE(canvas.keyboard().renamingFolder(), QString());
    QCOMPARE(canvas.focused(), QString("Games"));
  }

  // Tab onto a canvas with nothing focused lands on the first item of the page asked for.
  void enterFocusesTheFirstItem() {
    Canvas canvas;
    // The page is counted from zero, so 1 is the page with g and h.
    canvas.keyboard().enter(1);
    QCOMPARE(canvas.focused(), QString("g"));
    QVERIFY(canvas.keyboard().active());
    canvas.keyboard().enter(0);
    QCOMPARE(canvas.focused(), QString("g"));  // a focus already there stays
  }
};

// Runs the tests under a QCoreApplication, without a window system: keys go in as plain codes
// through press, and no view is shown.
QTEST_GUILESS_MAIN(CanvasKeyboardTests)
#include "CanvasKeyboardTests.moc"
