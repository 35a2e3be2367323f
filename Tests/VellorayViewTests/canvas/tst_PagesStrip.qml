import QtQuick
import QtQuick.Controls
import QtTest
import Velloray
import VellorayTest

// The page strip makes only the pages near its view: what lies further is made when scrolled to,
// and works there as the first pages do.
TestCase {
    id: testCase

    name: "PagesStrip"
    width: 900
    height: 860
    visible: true
    when: windowShown

    property AppModel model

    Component {
        id: canvasComponent
        Column {
            id: canvas
            required property AppModel appModel
            property alias strip: strip
            property alias settings: settings
            // Kept in memory only.
            WindowSettings {
                id: settings
            }
            width: testCase.width
            spacing: 8
            // Narrower than one page and its neighbour, so the sample's third page lies beyond
            // the view and the one page made ahead of it.
            PagesStripView {
                id: strip
                width: 280
                height: 640
                appModel: canvas.appModel
                windowSettings: settings
            }
            DockBarView {
                appModel: canvas.appModel
            }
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

    // The view of page `index`, or null while the strip has not made it.
    function page(root, index) {
        var pages = findAll(root, function(item) {
            return item.pageIndex === index && item.canvas !== undefined && item.items !== undefined;
        });
        return pages.length === 1 ? pages[0] : null;
    }

    function cell(root, label, container) {
        var cells = findAll(root, function(item) {
            return item.visible && item.facts !== undefined && item.container === container
                && item.facts.label === label && item.iconSize !== undefined;
        });
        return cells.length === 1 ? cells[0] : null;
    }

    function makeCanvas() {
        var canvas = createTemporaryObject(canvasComponent, testCase, {appModel: model});
        verify(canvas);
        tryVerify(function() { return page(canvas, 0) !== null; }, 5000);
        return canvas;
    }

    function test_farPagesAreMadeOnlyWhenBroughtIntoView() {
        var canvas = makeCanvas();
        compare(model.editor.pageCount, 3);
        // The page beyond the edge is made ahead, in the frames after the first.
        tryVerify(function() { return page(canvas, 1) !== null; }, 3000, "the next page");
        wait(50);
        compare(page(canvas, 2), null);

        canvas.strip.bringPageIntoView(2);
        tryVerify(function() { return page(canvas, 2) !== null; }, 3000);
        // Wider than the view with its margins: it starts at the margin once the glide has
        // settled, and the first page is left behind.
        tryCompare(canvas.strip, "gliding", false, 3000);
        var at = page(canvas, 2).mapToItem(canvas.strip, 0, 0);
        compare(Math.round(at.x), canvas.strip.leftMargin);
        tryVerify(function() { return page(canvas, 0) === null; }, 3000);

        // Back to the start, and there a page already in view does not move.
        canvas.strip.bringPageIntoView(0);
        tryVerify(function() { return page(canvas, 0) !== null; }, 3000);
        tryCompare(canvas.strip, "gliding", false, 3000);
        compare(Math.round(page(canvas, 0).mapToItem(canvas.strip, 0, 0).x), canvas.strip.leftMargin);
        var settled = canvas.strip.contentX;
        canvas.strip.bringPageIntoView(0);
        verify(!canvas.strip.gliding);
        compare(canvas.strip.contentX, settled);
    }

    function test_dropOntoAPageMadeAfterScrolling() {
        var canvas = makeCanvas();
        canvas.strip.bringPageIntoView(2);
        tryVerify(function() { return page(canvas, 2) !== null; }, 3000);
        tryCompare(canvas.strip, "gliding", false, 3000);
        var calls = cell(canvas, "Calls", "dock");
        var target = page(canvas, 2);
        var cx = calls.width / 2, cy = calls.height / 2;
        mousePress(calls, cx, cy);
        mouseMove(calls, cx + 8, cy - 8);
        mouseMove(calls, cx + 16, cy - 16);
        var end = target.mapToItem(calls, target.width / 2, target.height * 0.93);
        for (var step = 1; step <= 4; ++step)
            mouseMove(calls, cx + (end.x - cx) * step / 4, cy + (end.y - cy) * step / 4);
        mouseRelease(calls, end.x, end.y);
        tryVerify(function() { return cell(canvas, "Calls", "page:2") !== null; }, 5000);
        compare(cell(canvas, "Calls", "dock"), null);
        verify(!model.canvas.dragActive);
    }

    // A drag held at the strip's right end scrolls it by itself to the last page; the item
    // carried off the first page, now out of view, stays carried, and drops where the pointer
    // shows.
    function test_dragHeldAtTheEndScrollsTheStrip() {
        var canvas = makeCanvas();
        var snap = cell(canvas, "Snap", "page:0");
        var strip = canvas.strip;
        var cx = snap.width / 2, cy = snap.iconSize / 2;
        mousePress(snap, cx, cy);
        mouseMove(snap, cx + 8, cy + 8);
        mouseMove(snap, cx + 16, cy + 16);
        var end = strip.mapToItem(snap, strip.width - 3, strip.height / 2);
        mouseMove(snap, end.x, end.y);
        verify(strip.edgeSpeed > 0);
        var last = strip.originX + strip.contentWidth + strip.rightMargin - strip.width;
        tryVerify(function() { return strip.contentX >= last - 0.5; }, 5000);
        verify(page(canvas, 2) !== null);
        verify(model.canvas.dragActive);
        var target = page(canvas, 2);
        // Its right part, clear of the strip's left end.
        var onto = target.mapToItem(snap, target.width * 0.85, target.height * 0.93);
        mouseMove(snap, onto.x, onto.y);
        mouseRelease(snap, onto.x, onto.y);
        tryVerify(function() { return cell(canvas, "Snap", "page:2") !== null; }, 5000);
        verify(!model.canvas.dragActive);
        compare(strip.edgeSpeed, 0);
    }

    // The zoom keys and Ctrl+wheel step the pages' size and keep the step as the iPhone's; the
    // iPad's stays as it was.
    function test_zoomKeysChangeThePageSize_data() {
        return [
            {tag: "Ctrl+plus", key: Qt.Key_Plus, wheel: 0, zoom: 110},
            {tag: "Ctrl+equals, plus without Shift", key: Qt.Key_Equal, wheel: 0, zoom: 110},
            {tag: "Ctrl+minus", key: Qt.Key_Minus, wheel: 0, zoom: 90},
            {tag: "Ctrl+wheel away, two notches", key: 0, wheel: 240, zoom: 125},
            {tag: "Ctrl+wheel toward", key: 0, wheel: -120, zoom: 90},
        ];
    }
    function test_zoomKeysChangeThePageSize(data) {
        var canvas = makeCanvas();
        var strip = canvas.strip;
        var before = page(canvas, 0).width;
        compare(strip.zoom, 100);
        if (data.key !== 0)
            keyClick(data.key, Qt.ControlModifier);
        else
            mouseWheel(strip, strip.width / 2, strip.height / 2, 0, data.wheel, Qt.NoButton,
                       Qt.ControlModifier);
        compare(strip.zoom, data.zoom);
        compare(canvas.settings.phonePageZoom, data.zoom);
        compare(canvas.settings.padPageZoom, 100);
        tryVerify(function() {
            return Math.abs(page(canvas, 0).width - before * data.zoom / 100) < 0.01;
        }, 3000);

        keyClick(Qt.Key_0, Qt.ControlModifier);
        compare(canvas.settings.phonePageZoom, 100);
        tryVerify(function() { return Math.abs(page(canvas, 0).width - before) < 0.01; }, 3000);
    }

    // Zoomed in beyond the strip's height, the wheel scrolls the pages up and down, Shift+wheel
    // still sideways.
    function test_zoomedInPagesScrollUpAndDown() {
        var canvas = makeCanvas();
        var strip = canvas.strip;
        strip.zoomTo(200, 0);
        verify(strip.contentHeight > strip.height);
        mouseWheel(strip, strip.width / 2, strip.height / 2, 0, -120);
        verify(strip.contentY > 0);
        var x = strip.contentX;
        mouseWheel(strip, strip.width / 2, strip.height / 2, 0, -120, Qt.NoButton, Qt.ShiftModifier);
        verify(strip.contentX > x);
    }
}
