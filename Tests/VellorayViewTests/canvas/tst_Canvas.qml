import QtQuick
import QtQuick.Controls
import QtTest
import Velloray
import VellorayTest

// The pages, the Dock and the item views on the sample, driven with the mouse.
TestCase {
    id: testCase

    name: "Canvas"
    width: 1240
    height: 860
    visible: true
    when: windowShown

    property AppModel model

    Component {
        id: canvasComponent
        Column {
            id: canvas
            required property AppModel appModel
            width: testCase.width
            spacing: 8
            PagesStripView {
                width: parent.width
                height: 640
                appModel: canvas.appModel
            }
            DockBarView {
                anchors.horizontalCenter: parent.horizontalCenter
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

    // Every item under `root` (depth first) for which `accept` holds.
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

    // The one visible item cell labelled `label` (optionally in `container`).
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

    // Waits until `text()` gives `expected`, then compares (so a failure shows what it gave).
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

    // Presses on the centre of `source`, drags in steps to (x, y) of `target` and releases.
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
        var overlay = testCase.Overlay.overlay;
        return findAll(overlay, function(item) {
            return item.visible && item.text !== undefined && item.height > 0
                && item.hasOwnProperty("highlighted");
        }).map(function(item) { return item.text; });
    }

    // A device's own icons show on its pages: every icon view holds an image exactly when the
    // store has one for it, and the phone's apps have theirs.
    function test_deviceIconsShowOnThePages() {
        ViewTest.release(model);
        model = ViewTest.simulatorModel("iphone-ios17.json");
        tryCompare(model.session, "phase", DeviceSession.Phase.Ready, 20000);
        tryCompare(model.iconStore, "iconsLoading", false, 20000);
        var canvas = createTemporaryObject(canvasComponent, testCase, {appModel: model});
        var icons = [];
        function shownIcons() {
            return findAll(canvas, function(item) {
                return item.hasImage !== undefined && item.identifier !== undefined
                    && item.identifier !== "";
            });
        }
        // Icons arrive after the layout, on a busy machine some time after, and a page the strip
        // makes ahead of the view shows its pictures a moment after it is made.
        tryVerify(function() {
            icons = shownIcons();
            return icons.some(function(icon) { return icon.hasImage; })
                && icons.every(function(icon) {
                    return icon.hasImage === model.iconStore.hasIcon(icon.identifier);
                });
        }, 20000, "the device's icons are not shown where it has them");
        for (var i = 0; i < icons.length; ++i)
            compare(icons[i].hasImage, model.iconStore.hasIcon(icons[i].identifier), icons[i].identifier);
    }

    function test_dragAppOntoAppMakesFolder() {
        var canvas = makeCanvas();
        var album = cell(canvas, "Album");
        dragOnto(cell(canvas, "Snap"), album, album.width / 2, album.iconSize / 2);
        tryVerify(function() { return cell(canvas, "Folder") !== null; }, 5000);
        compare(cell(canvas, "Snap"), null);
        compare(cell(canvas, "Album"), null);
        compare(cell(canvas, "Folder").container, "page:0");
        verify(!model.canvas.dragActive);
    }

    function test_dragOntoSecondDockCellInsertsBeforeIt() {
        var canvas = makeCanvas();
        compare(labelsIn(canvas, "dock"), "Calls Browse Chat Tunes");
        var browse = cell(canvas, "Browse", "dock");
        dragOnto(cell(canvas, "Tunes", "dock"), browse, browse.width / 2, browse.height / 2);
        waitFor(function() { return labelsIn(canvas, "dock"); }, "Calls Tunes Browse Chat");
    }

    // The Dock shows no labels, so its icons name themselves on hover; on a page the label under
    // the icon already says it.
    function test_dockIconsNameThemselvesOnHover() {
        var canvas = makeCanvas();
        var chat = cell(canvas, "Chat", "dock");
        verify(!chat.showLabel);
        mouseMove(chat, chat.width / 2, chat.height / 2);
        tryVerify(function() { return chat.ToolTip.toolTip.visible; }, 3000);
        compare(chat.ToolTip.toolTip.text, "Chat");

        var snap = cell(canvas, "Snap");
        mouseMove(snap, snap.width / 2, snap.iconSize / 2);
        tryVerify(function() { return snap.hovered; }, 3000);
        verify(!chat.hovered);
        verify(!snap.ToolTip.visible);
    }

    // What follows the pointer says how many items it carries, when that is more than the one it
    // pictures.
    function test_dragShowsHowManyItemsItCarries_data() {
        return [
            {tag: "one item", selected: [], badge: ""},
            {tag: "three selected", selected: ["Snap", "Album", "Post"], badge: "3"},
        ];
    }
    function test_dragShowsHowManyItemsItCarries(data) {
        var canvas = makeCanvas();
        for (var i = 0; i < data.selected.length; ++i) {
            var chosen = cell(canvas, data.selected[i]);
            mouseClick(chosen, chosen.width / 2, chosen.iconSize / 2, Qt.LeftButton, Qt.ShiftModifier);
        }
        compare(model.canvas.selection.length, data.selected.length);
        var snap = cell(canvas, "Snap");
        var cx = snap.width / 2, cy = snap.iconSize / 2;
        mousePress(snap, cx, cy);
        mouseMove(snap, cx + 8, cy + 8);
        mouseMove(snap, cx + 24, cy + 40);
        verify(model.canvas.dragActive);
        var badges = findAll(snap.Window.contentItem, function(item) {
            return item.objectName === "dragCountBadge";
        });
        compare(badges.length, 1);
        compare(badges[0].visible, data.badge !== "");
        if (data.badge !== "") {
            compare(badges[0].children[0].text, data.badge);
            compare(badges[0].Accessible.name, data.badge);
        }
        mouseRelease(snap, cx + 24, cy + 40);
        tryVerify(function() { return !model.canvas.dragActive; }, 3000);
    }

    function test_dragOntoAddPageTileMakesLastPage() {
        var canvas = makeCanvas();
        var tile = findAll(canvas, function(item) {
            return item.Accessible.name === "Add a page" && item.visible;
        })[0];
        verify(tile);
        dragOnto(cell(canvas, "Fork"), tile, tile.width / 2, tile.height / 2);
        tryCompare(model.editor, "pageCount", 4, 5000);
        tryVerify(function() { return cell(canvas, "Fork", "page:3") !== null; }, 5000);
    }

    function test_marqueeSelectsWhatItCovers() {
        var canvas = makeCanvas();
        // Page 3: Fork Wing Ride Keys in the first row, Trips alone in the second.
        var page = findAll(canvas, function(item) {
            return item.Accessible.name === "Page 3" && item.pageIndex !== undefined;
        })[0];
        var wing = cell(canvas, "Wing"), keys = cell(canvas, "Keys"), fork = cell(canvas, "Fork");
        var from = keys.mapToItem(page, keys.width / 2, keys.height * 1.6);
        var to = wing.mapToItem(page, wing.width / 2, wing.iconSize / 2);
        mouseDrag(page, from.x, from.y, to.x - from.x, to.y - from.y);
        compare(model.canvas.selection.length, 3);
        for (var name of ["Wing", "Ride", "Keys"])
            verify(model.canvas.selection.indexOf(cell(canvas, name).itemId) >= 0, name);

        mouseClick(fork, fork.width / 2, fork.iconSize / 2);
        compare(model.canvas.selection, [fork.itemId]);
        mouseDrag(page, from.x, from.y, to.x - from.x, to.y - from.y, Qt.LeftButton,
                  Qt.ControlModifier);
        compare(model.canvas.selection.length, 4);

        // A click on the background clears the selection.
        mouseClick(page, from.x, from.y);
        compare(model.canvas.selection.length, 0);
    }

    function test_contextMenu_data() {
        return [
            {tag: "one app", select: [], target: "Snap",
             entries: ["Move to Shelf", "Move to Dock", "Move to Page", "Send to App Library"]},
            {tag: "an unselected app while others are selected", select: ["Jot", "Todo", "Sky"],
             target: "Snap",
             entries: ["Move to Shelf", "Move to Dock", "Move to Page", "Send to App Library"]},
            {tag: "three selected apps", select: ["Snap", "Jot", "Todo"], target: "Jot",
             entries: ["Move to Shelf", "Move to Dock", "Move to Page", "Send to App Library",
                       "New Folder with 3 Items"]},
            {tag: "a folder among them", select: ["Play", "Draw"], target: "Draw",
             entries: ["Move to Shelf", "Move to Dock", "Move to Page"]},
            {tag: "in the Dock", select: [], target: "Calls",
             entries: ["Move to Shelf", "Move to Page", "Send to App Library"]}
        ];
    }
    function test_contextMenu(data) {
        var canvas = makeCanvas();
        for (var name of data.select) {
            var selected = cell(canvas, name);
            mouseClick(selected, selected.width / 2, selected.iconSize / 2, Qt.LeftButton,
                       Qt.ControlModifier);
        }
        var target = cell(canvas, data.target);
        mouseClick(target, target.width / 2, target.iconSize / 2, Qt.RightButton);
        waitFor(function() { return openMenuTexts().join(" | "); }, data.entries.join(" | "));
        keyClick(Qt.Key_Escape);
    }

    function test_contextMenuWithAWidget() {
        var canvas = makeCanvas();
        var widget = findAll(canvas, function(item) {
            return item.visible && item.facts !== undefined && item.facts.kind === "widget"
                && item.container === "page:0";
        })[0];
        verify(widget);
        var snap = cell(canvas, "Snap");
        mouseClick(snap, snap.width / 2, snap.iconSize / 2);
        mouseClick(widget, 10, 10, Qt.LeftButton, Qt.ShiftModifier);
        compare(model.canvas.selection.length, 2);
        mouseClick(snap, snap.width / 2, snap.iconSize / 2, Qt.RightButton);
        waitFor(function() { return openMenuTexts().join(" | "); }, "Move to Shelf | Move to Page");
        keyClick(Qt.Key_Escape);
    }

    function test_folderPopoverRenamesAndClosesWhenUndone() {
        var canvas = makeCanvas();
        var album = cell(canvas, "Album");
        dragOnto(cell(canvas, "Snap"), album, album.width / 2, album.iconSize / 2);
        tryVerify(function() { return cell(canvas, "Folder") !== null; }, 5000);
        var folder = cell(canvas, "Folder");
        mouseClick(folder, folder.width / 2, folder.iconSize / 2);
        tryVerify(function() { return folder.showingFolder; }, 3000);
        var field = findAll(testCase.Overlay.overlay, function(item) {
            return item.placeholderText === "Folder name" && item.visible;
        })[0];
        verify(field);
        field.forceActiveFocus();
        field.selectAll();
        keyClick("F");
        keyClick("u");
        keyClick("n");
        keyClick(Qt.Key_Return);
        tryVerify(function() { return cell(canvas, "Fun") !== null; }, 3000);
        verify(folder.showingFolder);
        model.editor.undo();  // the name
        tryVerify(function() { return cell(canvas, "Folder") !== null; }, 3000);
        verify(folder.showingFolder);
        model.editor.undo();  // the folder itself
        tryVerify(function() { return cell(canvas, "Snap") !== null; }, 3000);
        tryVerify(function() {
            return findAll(testCase.Overlay.overlay, function(item) {
                return item.placeholderText === "Folder name" && item.visible;
            }).length === 0;
        }, 3000);
    }

    function test_searchDimsWhatDoesNotMatch() {
        var canvas = makeCanvas();
        model.editor.search = "Snap";
        tryCompare(cell(canvas, "Album"), "contentOpacity", 0.2, 3000);
        tryCompare(cell(canvas, "Snap"), "contentOpacity", 1, 3000);
        model.editor.search = "";
        tryCompare(cell(canvas, "Album"), "contentOpacity", 1, 3000);
    }

    // An item that changes page glides from where it stood instead of appearing there.
    function test_movedItemGlidesToItsNewPlace() {
        var canvas = makeCanvas();
        var snap = cell(canvas, "Snap");
        var before = snap.mapToItem(null, 0, 0);
        model.editor.move([snap.itemId], "page:1");
        var moved;
        tryVerify(function() {
            moved = cell(canvas, "Snap", "page:1");
            return moved !== null && moved.transform.length > 0
                && (moved.transform[0].x !== 0 || moved.transform[0].y !== 0);
        }, 2000, "Snap starts its way from page 1");
        // It set out from its old place, and arrives at its new one.
        var shown = moved.mapToItem(null, 0, 0);
        verify(Math.abs(shown.x - before.x) < moved.width * 2, "starts near where it stood");
        tryVerify(function() {
            return moved.transform[0].x === 0 && moved.transform[0].y === 0;
        }, 3000, "Snap settles in its new place");
    }
}
