import QtQuick
import QtQuick.Controls
import QtTest
import Velloray
import VellorayTest

// The right-hand panel beside the pages on the sample: Shelf items are item cells like those on
// the pages (selected, dragged out, given a drop before them, with their own menu), and the
// Shelf and the App Library show the same icon faces as the pages.
TestCase {
    id: testCase

    name: "ShelfAndLibrary"
    width: 1360
    height: 860
    visible: true
    when: windowShown

    property AppModel model

    Component {
        id: windowComponent
        Row {
            id: content
            required property AppModel appModel
            spacing: 10
            Column {
                width: testCase.width - 228
                spacing: 8
                PagesStripView {
                    width: parent.width
                    height: 640
                    appModel: content.appModel
                }
                DockBarView {
                    anchors.horizontalCenter: parent.horizontalCenter
                    appModel: content.appModel
                }
            }
            RightPanelView {
                objectName: "rightPanel"
                width: 208
                height: testCase.height
                appModel: content.appModel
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
    function cell(root, label, container) {
        var cells = findAll(root, function(item) {
            return item.visible && item.facts !== undefined && item.container !== undefined
                && item.facts.label === label && item.iconSize !== undefined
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
            return pa.y !== pb.y ? pa.y - pb.y : pa.x - pb.x;
        });
        return cells.map(function(c) { return c.facts.label; }).join(" ");
    }
    function waitFor(text, expected) {
        tryVerify(function() { return text() === expected; }, 5000);
        compare(text(), expected);
    }
    function dragOnto(source, target, x, y) {
        var cx = source.width / 2, cy = source.iconSize !== undefined ? source.iconSize / 2 : source.height / 2;
        mousePress(source, cx, cy);
        mouseMove(source, cx + 8, cy + 8);
        mouseMove(source, cx + 16, cy + 16);
        var end = target.mapToItem(source, x, y);
        for (var step = 1; step <= 4; ++step)
            mouseMove(source, cx + (end.x - cx) * step / 4, cy + (end.y - cy) * step / 4);
        mouseRelease(source, end.x, end.y);
    }
    function openMenuTexts() {
        return findAll(testCase.Overlay.overlay, function(item) {
            return item.visible && item.text !== undefined && item.height > 0
                && item.hasOwnProperty("highlighted");
        }).map(function(item) { return item.text; });
    }
    // The content with "Snap" and "Jot" of page 1 parked on the Shelf.
    function makeWindowWithShelf() {
        var root = createTemporaryObject(windowComponent, testCase, {appModel: model});
        verify(root);
        tryVerify(function() { return cell(root, "Snap") !== null; }, 5000);
        model.editor.move([cell(root, "Snap").itemId, cell(root, "Jot").itemId], "shelf");
        waitFor(function() { return labelsIn(root, "shelf"); }, "Snap Jot");
        return root;
    }

    function test_shelfItemsAreCellsWithTheirOwnMenu() {
        var root = makeWindowWithShelf();
        var snap = cell(root, "Snap", "shelf"), jot = cell(root, "Jot", "shelf");
        compare(snap.iconSize, 40);
        compare(snap.labelColor, Theme.ink);
        mouseClick(snap, snap.width / 2, snap.iconSize / 2);
        compare(model.canvas.selection, [snap.itemId]);
        mouseClick(jot, jot.width / 2, jot.iconSize / 2, Qt.LeftButton, Qt.ShiftModifier);
        compare(model.canvas.selection.length, 2);
        // The Shelf's menu offers every way off the Shelf, and not the Shelf itself.
        mouseClick(jot, jot.width / 2, jot.iconSize / 2, Qt.RightButton);
        waitFor(function() { return openMenuTexts().join(" | "); },
                "Move to Dock | Move to Page | Send to App Library | New Folder with 2 Items");
        keyClick(Qt.Key_Escape);
    }

    function menuItem(text) {
        return findAll(testCase.Overlay.overlay, function(item) {
            return item.visible && item.text === text && item.height > 0
                && item.hasOwnProperty("highlighted");
        })[0];
    }
    // The Shelf's menu takes an item to a page through its submenu.
    function test_shelfMenuMovesToAPage() {
        var root = makeWindowWithShelf();
        var snap = cell(root, "Snap", "shelf");
        mouseClick(snap, snap.width / 2, snap.iconSize / 2, Qt.RightButton);
        tryVerify(function() { return menuItem("Move to Page") !== undefined; }, 3000);
        var submenu = menuItem("Move to Page");
        mouseClick(submenu);
        tryVerify(function() { return menuItem("Page 2") !== undefined; }, 3000);
        mouseClick(menuItem("Page 2"));
        waitFor(function() { return labelsIn(root, "shelf"); }, "Jot");
        tryVerify(function() { return cell(root, "Snap", "page:1") !== null; }, 3000);
    }

    function test_dragOutOfTheShelf_data() {
        return [
            {tag: "onto a page", target: "Keys", container: "page:2", expect: "Fork Wing Ride Snap Keys Trips"},
            {tag: "onto a folder", target: "Trips", container: "page:2", expect: "Fork Wing Ride Keys Trips"}
        ];
    }
    function test_dragOutOfTheShelf(data) {
        var root = makeWindowWithShelf();
        var target = cell(root, data.target, data.container);
        var x = data.target === "Trips" ? target.width / 2 : 2;
        dragOnto(cell(root, "Snap", "shelf"), target, x, target.iconSize / 2);
        waitFor(function() { return labelsIn(root, "shelf"); }, "Jot");
        waitFor(function() { return labelsIn(root, data.container); }, data.expect);
        verify(!model.canvas.dragActive);
    }

    function test_dragOutOfTheShelfIntoTheAppLibrary() {
        var root = makeWindowWithShelf();
        var library = findAll(root, function(item) { return item.objectName === "librarySection"; })[0];
        dragOnto(cell(root, "Snap", "shelf"), library, library.width / 2, library.height / 2);
        waitFor(function() { return labelsIn(root, "shelf"); }, "Jot");
        tryVerify(function() {
            return findAll(library, function(item) { return item.bundleID !== undefined && item.name === "Snap"; }).length === 1;
        }, 5000, "Snap is listed in the App Library");
    }

    function test_aDropOnAShelfItemGoesBeforeIt() {
        var root = makeWindowWithShelf();
        var jot = cell(root, "Jot", "shelf");
        dragOnto(cell(root, "Fork", "page:2"), jot, jot.width / 2, jot.iconSize / 2);
        waitFor(function() { return labelsIn(root, "shelf"); }, "Snap Fork Jot");
    }

    // Every icon of the panel is the face the store gives for it: the sample's art, the
    // device's picture or the letter, as on the pages.
    function facesIn(root) {
        return findAll(root, function(item) {
            return item.hasImage !== undefined && item.identifier !== undefined && item.visible;
        });
    }
    function test_sidePanelShowsThePagesFaces() {
        var root = makeWindowWithShelf();
        var panel = findAll(root, function(item) { return item.objectName === "rightPanel"; })[0];
        var faces = facesIn(panel);
        verify(faces.length >= 4, "the Shelf's and the App Library's icons");
        for (var face of faces) {
            var image = findAll(face, function(item) { return item.source !== undefined && item.sourceSize !== undefined; })[0];
            compare(String(image.source), model.iconStore.faceSource(face.identifier, face.name), face.name);
            verify(String(image.source).indexOf("face=placeholder") < 0 || face.identifier === "",
                   face.name + " has art in the sample");
        }
    }

    // On a device the icons come after the rows are made: the rows show them when they come.
    function test_libraryRowsTakeIconsThatArriveLater() {
        ViewTest.release(model);
        model = ViewTest.simulatorModel("iphone-ios17.json");
        var root = createTemporaryObject(windowComponent, testCase, {appModel: model});
        tryCompare(model.session, "phase", DeviceSession.Phase.Ready, 20000);
        tryCompare(model.iconStore, "iconsLoading", false, 20000);
        var panel = findAll(root, function(item) { return item.objectName === "rightPanel"; })[0];
        tryVerify(function() {
            var faces = facesIn(panel);
            return faces.length > 0 && faces.every(function(face) {
                return face.hasImage === model.iconStore.hasIcon(face.identifier);
            }) && faces.some(function(face) { return face.hasImage; });
        }, 20000, "the App Library's rows show the device's icons");
    }
}
