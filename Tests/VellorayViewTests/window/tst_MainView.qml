import QtQuick
import QtQuick.Controls
import QtTest
import Velloray
import VellorayTest

// The main window's content on the sample: the toolbar, the hint and the banner, the panel's
// dismiss rule, Escape, the sidebar's width rule, the App Library's drops and the accessible
// names.
TestCase {
    id: testCase

    name: "MainView"
    width: 1360
    height: 840
    visible: true
    when: windowShown

    property AppModel model

    Component {
        id: mainComponent
        MainView {
            width: testCase.width
            height: testCase.height
            windowSettings: WindowSettings {}
        }
    }

    // The page items of the sample as {itemId, kind}.
    Component {
        id: itemsComponent
        Instantiator {
            delegate: QtObject {
                required property string itemId
                required property string kind
            }
        }
    }

    function findAll(root, accept) {
        var found = [];
        var stack = [root];
        while (stack.length > 0) {
            var item = stack.pop();
            if (accept(item))
                found.push(item);
            var children = item.children || [];
            for (var i = children.length - 1; i >= 0; --i)
                stack.push(children[i]);
        }
        return found;
    }
    function visibleWithText(root, text) {
        return findAll(root, function(item) {
            return item.visible && item.text === text && isShown(item);
        });
    }
    function isShown(item) {
        for (var p = item; p; p = p.parent) {
            if (!p.visible || p.opacity === 0)
                return false;
        }
        return true;
    }
    function byName(root, name) {
        return findAll(root, function(item) { return item.objectName === name; })[0];
    }
    function accessible(root, name) {
        return findAll(root, function(item) {
            return item.Accessible && item.Accessible.name === name && isShown(item);
        });
    }
    function dockItems() {
        var list = createTemporaryObject(itemsComponent, testCase, {model: model.editor.dock});
        var items = [];
        for (var i = 0; i < list.count; ++i)
            items.push(list.objectAt(i));
        return items;
    }

    function init() {
        model = ViewTest.sampleModel();
    }
    function cleanup() {
        ViewTest.release(model);
        model = null;
    }

    function test_applyButtonOnTheSample() {
        var view = createTemporaryObject(mainComponent, testCase, {appModel: model});
        var apply = byName(view, "applyButton");
        verify(apply);
        compare(apply.text, "Apply to iPhone");
        verify(!apply.enabled);
        compare(byName(view, "changeCount").text, "0 changes");
        model.editor.arrangeAlphabetically();
        tryVerify(function() { return model.editor.changeCount >= 1; });
        verify(apply.enabled);
        compare(apply.Accessible.description, "See what Apply does. Nothing is written anywhere.");
        verify(byName(view, "readOnlyBadge").visible, "the sample is read-only");
    }

    function test_selectionHintGivesWayToANotice() {
        var view = createTemporaryObject(mainComponent, testCase, {appModel: model});
        var hint = byName(view, "selectionHint");
        var items = dockItems();
        verify(items.length >= 2);
        model.canvas.click(items[0].itemId, false);
        compare(hint.visible, false);
        model.canvas.click(items[1].itemId, true);
        compare(hint.text, "2 selected — drag any of them to move all, or right-click");
        verify(hint.visible);
        // A refused edit shows its notice, which replaces the hint.
        model.editor.move(["00000000-0000-4000-8000-000000000000"], "shelf");
        verify(model.notice.text !== "");
        compare(hint.visible, false);
        compare(byName(view, "noticeBanner").Accessible.name, model.notice.text);
    }

    function test_runningApplySurvivesAClickOutside() {
        // The walk-through at its own pace, so that it is still running when clicked around.
        ViewTest.release(model);
        model = ViewTest.sampleModelAtRealPace();
        var view = createTemporaryObject(mainComponent, testCase, {appModel: model});
        model.editor.arrangeAlphabetically();
        model.applyController.openApplySheet();
        verify(model.applyController.applySheetOpen);
        model.applyController.confirmApply();
        compare(model.applyController.applyStage, ApplyController.ApplyStage.Running);
        mouseClick(view, 5, 400);
        view.closeTopmost();
        verify(model.applyController.applySheetOpen, "a running apply is not dismissed");
        tryCompare(model.applyController, "applyStage", ApplyController.ApplyStage.Done, 30000);
        mouseClick(view, 5, 400);
        compare(model.applyController.applySheetOpen, false);
    }

    function test_agentsSheetClosesOnAClickOutside() {
        var view = createTemporaryObject(mainComponent, testCase, {appModel: model});
        model.agents.showingAgents = true;
        tryVerify(function() { return byName(view, "panelLayer").visible; });
        mouseClick(view, 5, 400);
        compare(model.agents.showingAgents, false);
    }

    function test_escapeClosesTheTopmostThing() {
        var view = createTemporaryObject(mainComponent, testCase, {appModel: model});
        model.editor.arrangeOpen = true;
        // The folder "Trips" on page 3, opened by a click.
        var trips = null;
        tryVerify(function() {
            trips = findAll(view, function(item) {
                return item.showingFolder !== undefined && item.Accessible.name === "Trips";
            })[0];
            return trips !== undefined;
        });
        mouseClick(trips, trips.width / 2, trips.iconSize / 2);
        tryVerify(function() { return folderNameFields().length === 1; }, 3000);
        model.agents.showingAgents = true;

        keyClick(Qt.Key_Escape);
        compare(model.agents.showingAgents, false);
        verify(trips.showingFolder, "the popover waits for the next Escape");
        keyClick(Qt.Key_Escape);
        tryVerify(function() { return folderNameFields().length === 0; }, 3000);
        compare(model.canvas.openFolder, "");
        verify(model.editor.arrangeOpen, "the chips wait for the next Escape");
        keyClick(Qt.Key_Escape);
        compare(model.editor.arrangeOpen, false);
    }

    function folderNameFields() {
        return findAll(testCase.Overlay.overlay, function(item) {
            return item.placeholderText === "Folder name" && item.visible;
        });
    }

    function test_arrangeChipsArriveOneAfterAnother() {
        var view = createTemporaryObject(mainComponent, testCase, {appModel: model});
        model.editor.arrangeOpen = true;
        var chips = [];
        tryVerify(function() {
            chips = findAll(view, function(item) { return item.demoAnchor !== undefined
                && item.demoAnchor.indexOf("arrange.") === 0; });
            return chips.length === 3;
        });
        chips.sort(function(a, b) { return a.order - b.order; });
        compare(chips.map(function(c) { return c.title; }), ["By color", "A to Z", "Close"]);
        verify(chips[2].opacity < 1, "the last chip is still on its way");
        tryVerify(function() { return chips[2].opacity === 1 && chips[2].shift === 0; }, 3000);
        mouseClick(chips[2]);
        compare(model.editor.arrangeOpen, false);
    }

    function test_deleteMovesTheSelectionToTheShelf() {
        var view = createTemporaryObject(mainComponent, testCase, {appModel: model});
        var items = dockItems();
        model.canvas.click(items[0].itemId, false);
        keyClick(Qt.Key_Delete);
        tryVerify(function() { return model.editor.shelf.rowCount() === 1; });
        // Not while a search field is being edited.
        model.canvas.click(dockItems()[0].itemId, false);
        view.focusSearch();
        keyClick(Qt.Key_Backspace);
        compare(model.editor.shelf.rowCount(), 1);
    }

    function test_sidebarCollapsesBelowTheCentresMinimum_data() {
        return [
            {tag: "wide, expanded", width: 1360, expanded: true, sidebar: 232},
            {tag: "wide, collapsed", width: 1360, expanded: false, sidebar: 64},
            {tag: "narrow, expanded", width: 960, expanded: true, sidebar: 64},
        ];
    }
    function test_sidebarCollapsesBelowTheCentresMinimum(data) {
        var view = createTemporaryObject(mainComponent, testCase,
                                         {appModel: model, width: data.width, height: 720});
        view.windowSettings.sidebarExpanded = data.expanded;
        var sidebar = byName(view, "sidebar");
        tryCompare(sidebar, "width", data.sidebar, 3000);
        verify(byName(view, "centerCard").width >= 520);
        compare(byName(view, "rightPanel").width, 208);
        compare(byName(view, "centerCard").radius, 22);
    }

    function test_libraryPanelTakesOnlyCanvasItems() {
        var view = createTemporaryObject(mainComponent, testCase, {appModel: model});
        var library = byName(view, "librarySection");
        var before = model.editor.library.rowCount();
        var target = library.mapToItem(view, library.width / 2, library.height / 2);
        var carrier = createTemporaryObject(carrierComponent, view, {x: 0, y: 0});

        // A library row dropped on the App Library is refused.
        model.canvas.beginLibraryDrag("com.apple.camera");
        carrier.Drag.keys = ["text/plain", "velloray/library-app"];
        carrier.Drag.active = true;
        carrier.x = target.x;
        carrier.y = target.y;
        compare(carrier.Drag.drop(), Qt.IgnoreAction);
        carrier.Drag.active = false;
        compare(model.editor.library.rowCount(), before);

        // A page item dropped there goes to the App Library.
        var app = dockItems().filter(function(i) { return i.kind === "app"; })[0];
        model.canvas.beginDrag(app.itemId);
        carrier.x = 0;
        carrier.y = 0;
        carrier.Drag.keys = ["text/plain"];
        carrier.Drag.active = true;
        carrier.x = target.x;
        carrier.y = target.y;
        verify(carrier.Drag.drop() !== Qt.IgnoreAction);
        carrier.Drag.active = false;
        compare(model.editor.library.rowCount(), before + 1);
    }
    Component {
        id: carrierComponent
        Item {
            width: 10
            height: 10
            Drag.hotSpot.x: 5
            Drag.hotSpot.y: 5
        }
    }

    function test_controlsHaveAccessibleNames_data() {
        return [
            {tag: "collapsed", expanded: false,
             names: ["Backups", "AI agents", "Show names", "Undo", "Redo", "Arrange",
                     "Apply to iPhone", "Find on pages", "Search apps", "Shelf", "App Library",
                     "Sample iPhone"]},
            {tag: "expanded", expanded: true,
             names: ["Backups", "AI agents", "Show icons only", "Sample iPhone"]},
        ];
    }
    function test_controlsHaveAccessibleNames(data) {
        var view = createTemporaryObject(mainComponent, testCase, {appModel: model});
        view.windowSettings.sidebarExpanded = data.expanded;
        for (var i = 0; i < data.names.length; ++i)
            tryVerify(function() { return accessible(view, data.names[i]).length >= 1; }, 2000,
                      data.names[i]);
        model.editor.search = "mail";
        verify(accessible(view, "Clear search").length === 1);
    }

    // A control that shows only a symbol says on hover what it does, in the words a screen reader
    // reads for it.
    function test_iconOnlyControlsHaveTooltips_data() {
        return [
            {tag: "collapsed", expanded: false, hover: "Show names",
             names: ["Backups", "AI agents", "Show names", "Undo", "Redo", "Clear search",
                     "Page 1 options", "Sample iPhone\nMade-up layout to play with"]},
            {tag: "expanded", expanded: true, hover: "Show icons only",
             names: ["Show icons only", "Undo", "Redo", "Clear search", "Page 1 options"]},
        ];
    }
    function test_iconOnlyControlsHaveTooltips(data) {
        var view = createTemporaryObject(mainComponent, testCase, {appModel: model});
        view.windowSettings.sidebarExpanded = data.expanded;
        model.editor.search = "mail";  // the search field's clear button shows
        var symbolOnly = function() {
            return findAll(view, function(item) {
                return isShown(item)
                    && ((item.symbol !== undefined && item.help !== undefined)  // IconButton
                        || item.objectName === "pageMenuButton"
                        || (item.compact === true && item.deviceId !== undefined));
            });
        };
        var texts = [];
        tryVerify(function() {
            texts = symbolOnly().map(function(item) { return item.ToolTip.text; });
            return data.names.every(function(name) { return texts.indexOf(name) >= 0; });
        }, 3000, "tooltips: " + JSON.stringify(texts));
        var controls = symbolOnly();
        for (var i = 0; i < controls.length; ++i) {
            var control = controls[i];
            verify(control.ToolTip.text !== "", control.Accessible.name);
            // The rail's device rows add the subtitle a row shows beside the name.
            if (control.compact === undefined)
                compare(control.ToolTip.text, control.Accessible.name);
        }

        var button = accessible(view, data.hover)[0];
        verify(button);
        // Once the sidebar has taken its width, the button stays where the pointer goes.
        tryCompare(byName(view, "sidebar"), "width",
                   data.expanded ? WindowRules.sidebarExpandedWidth : WindowRules.sidebarCollapsedWidth,
                   3000);
        mouseMove(button, button.width / 2, button.height / 2);
        tryVerify(function() { return button.ToolTip.toolTip.visible; }, 3000);
        compare(button.ToolTip.toolTip.text, data.hover);
        compare(button.ToolTip.delay, Theme.toolTipDelay);
    }

    // Reload over changes first says what becomes of them; with none it reloads at once.
    function test_reloadAsksOverChanges() {
        var view = createTemporaryObject(mainComponent, testCase, {appModel: model});
        compare(model.editor.changeCount, 0);
        view.reload();
        compare(view.panel, WindowPanels.NoPanel);
        tryCompare(model.session, "phase", DeviceSession.Phase.Ready, 5000);

        model.editor.arrangeAlphabetically();
        tryVerify(function() { return model.editor.changeCount > 0; });
        view.reload();
        compare(view.panel, WindowPanels.ReloadPanel);
        tryVerify(function() { return visibleWithText(view, "Start the sample over?").length === 1; },
                  3000);
        // Escape keeps everything as it is.
        keyClick(Qt.Key_Escape);
        compare(view.panel, WindowPanels.NoPanel);
        verify(model.editor.changeCount > 0);

        view.reload();
        var confirm;
        tryVerify(function() {
            confirm = visibleWithText(view, "Start Over")[0];
            return confirm !== undefined;
        }, 3000);
        mouseClick(confirm);
        compare(view.panel, WindowPanels.NoPanel);
        tryCompare(model.editor, "changeCount", 0, 5000);
    }
}
