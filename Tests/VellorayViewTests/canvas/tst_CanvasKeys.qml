import QtQuick
import QtQuick.Controls
import QtTest
import Velloray
import VellorayTest

// The pages and the Dock driven from the keyboard on the sample: the focus a click gives, the
// arrows, and moving items with the keys (lift, carry, drop, put back, a refused drop).
TestCase {
    id: testCase

    name: "CanvasKeys"
    width: 1240
    height: 860
    visible: true
    when: windowShown

    property AppModel model

    Component {
        id: canvasComponent
        PagesCanvas {
            width: testCase.width
            height: testCase.height
        }
    }

    function init() {
        model = ViewTest.sampleModel();
    }

    function cleanup() {
        ViewTest.release(model);
        model = null;
    }

    function findAll(root, accept) {
        var found = [];
        var stack = [root];
        while (stack.length > 0) {
            var item = stack.pop();
            if (!item)
                continue;
            if (accept(item))
                found.push(item);
            for (var i = item.children.length - 1; i >= 0; --i)
                stack.push(item.children[i]);
        }
        return found;
    }

    // The one visible item view (cell or widget) labelled `label`, optionally in `container`.
    function cell(root, label, container) {
        var cells = findAll(root, function(item) {
            return item.visible && item.facts !== undefined && item.container !== undefined
                && item.facts.label === label && item.wantsKeys !== undefined
                && (container === undefined || item.container === container);
        });
        return cells.length === 1 ? cells[0] : null;
    }

    function labelsIn(root, container) {
        var cells = findAll(root, function(item) {
            return item.visible && item.facts !== undefined && item.container === container
                && item.iconSize !== undefined && item.facts.kind !== "widget";
        });
        cells.sort(function(a, b) {
            var pa = a.mapToItem(root, 0, 0), pb = b.mapToItem(root, 0, 0);
            return Math.abs(pa.y - pb.y) > 4 ? pa.y - pb.y : pa.x - pb.x;
        });
        return cells.map(function(c) { return c.facts.label; }).join(" ");
    }

    function waitFor(text, expected) {
        tryVerify(function() { return text() === expected; }, 5000);
        compare(text(), expected);
    }

    function makeCanvas() {
        var canvas = createTemporaryObject(canvasComponent, testCase, {appModel: model});
        verify(canvas);
        tryVerify(function() { return cell(canvas, "Snap") !== null; }, 5000);
        return canvas;
    }

    function clickOn(canvas, label) {
        var target = cell(canvas, label);
        verify(target, label);
        mouseClick(target, target.width / 2, target.iconSize !== undefined ? target.iconSize / 2 : 10);
        return target;
    }

    function ring(item) {
        return findAll(item, function(child) { return child.objectName === "focusRing"; })[0];
    }

    // The item that holds the window's active focus, by its label.
    function focusedLabel() {
        var item = testCase.Window.activeFocusItem;
        return item && item.facts !== undefined ? item.facts.label : "";
    }

    // Page 1 of the sample: two small widgets, then Snap Album Post Days, Jot Todo Sky Route,
    // Tick Dials Pulse Purse.
    readonly property string page1: "Snap Album Post Days Jot Todo Sky Route Tick Dials Pulse Purse"

    function test_clickFocusesAndArrowsMoveTheFocus() {
        var canvas = makeCanvas();
        var snap = clickOn(canvas, "Snap");
        tryVerify(function() { return snap.activeFocus; }, 3000);
        compare(model.canvas.selection, [snap.itemId]);
        compare(snap.Accessible.description, "Page 1, row 3, column 1");
        // Its ring shows for the keyboard, as the window's controls' rings do, not after a click.
        verify(!ring(snap).visible);

        keyClick(Qt.Key_Right);
        compare(focusedLabel(), "Album");
        verify(ring(cell(canvas, "Album")).visible);
        verify(!ring(snap).visible);
        keyClick(Qt.Key_Down);
        compare(focusedLabel(), "Todo");
        keyClick(Qt.Key_End);
        compare(focusedLabel(), "Purse");
        // The focus went on; the selection stayed with the click.
        compare(model.canvas.selection, [snap.itemId]);
        compare(cell(canvas, "Purse").Accessible.description, "Page 1, row 5, column 4");
        compare(snap.Accessible.description, "");
        // Down from the page's last row goes into the Dock.
        keyClick(Qt.Key_Down);
        compare(focusedLabel(), "Tunes");
        compare(cell(canvas, "Tunes").Accessible.description, "In the Dock");
    }

    function test_liftCarryAndDropIsOneEdit() {
        var canvas = makeCanvas();
        clickOn(canvas, "Snap");
        keyClick(Qt.Key_Space);
        verify(model.canvas.keyboard.lifted);
        verify(model.canvas.dragActive);
        keyClick(Qt.Key_Right);
        keyClick(Qt.Key_Right);
        compare(cell(canvas, "Snap").Accessible.description,
                "Lifted. Drops at page 1, row 3, column 3");
        // The marker stands where it would land, as during a pointer drag.
        var page = findAll(canvas, function(item) { return item.pageIndex === 0 && item.canvas !== undefined; })[0];
        verify(page.canvas.hasMarker);
        keyClick(Qt.Key_Space);
        verify(!model.canvas.keyboard.lifted);
        verify(!page.canvas.hasMarker);
        waitFor(function() { return labelsIn(canvas, "page:0"); },
                "Album Post Snap Days Jot Todo Sky Route Tick Dials Pulse Purse");
        tryVerify(function() { return focusedLabel() === "Snap"; }, 3000);
        compare(model.editor.changeCount > 0, true);

        model.editor.undo();
        waitFor(function() { return labelsIn(canvas, "page:0"); }, page1);
        verify(!model.editor.canUndo);
    }

    function test_pageDownCarriesToTheNextPage() {
        var canvas = makeCanvas();
        clickOn(canvas, "Snap");
        keyClick(Qt.Key_Space);
        keyClick(Qt.Key_PageDown);
        compare(model.canvas.keyboard.shownPage, 1);
        keyClick(Qt.Key_Space);
        tryVerify(function() { return cell(canvas, "Snap", "page:1") !== null; }, 5000);
        tryVerify(function() { return focusedLabel() === "Snap"; }, 3000);
    }

    function test_escapePutsItBack() {
        var canvas = makeCanvas();
        clickOn(canvas, "Album");
        keyClick(Qt.Key_Space);
        keyClick(Qt.Key_Left);
        keyClick(Qt.Key_Escape);
        verify(!model.canvas.keyboard.lifted);
        verify(!model.canvas.dragActive);
        verify(!model.editor.canUndo);
        compare(labelsIn(canvas, "page:0"), page1);
        compare(focusedLabel(), "Album");
    }

    // A widget carried into the Dock is refused there as a pointer drop would be: a notice, and
    // nothing moves.
    function test_refusedDropShowsTheNotice() {
        var canvas = makeCanvas();
        var widget = findAll(canvas, function(item) {
            return item.visible && item.facts !== undefined && item.facts.kind === "widget"
                && item.container === "page:0";
        })[0];
        mouseClick(widget, 10, 10);
        keyClick(Qt.Key_Space);
        keyClick(Qt.Key_End);
        keyClick(Qt.Key_Down);
        compare(model.canvas.keyboard.description, "Lifted. Drops in the Dock, place 1");
        keyClick(Qt.Key_Space);
        verify(model.notice.text !== "");
        verify(!model.editor.canUndo);
        verify(!model.canvas.dragActive);
    }

    // Return opens a folder with the focus inside it; when it closes the focus is on its tile.
    function test_returnOpensAFolder() {
        var canvas = makeCanvas();
        clickOn(canvas, "Fork");
        keyClick(Qt.Key_Down);
        compare(focusedLabel(), "Trips");
        keyClick(Qt.Key_Return);
        tryVerify(function() { return focusedLabel() === "Scan"; }, 3000);
        compare(testCase.Window.activeFocusItem.Accessible.description, "In the folder Trips");
        keyClick(Qt.Key_Right);
        compare(focusedLabel(), "Files");
        model.canvas.openFolder = "";
        tryVerify(function() { return focusedLabel() === "Trips"; }, 3000);
    }
}
