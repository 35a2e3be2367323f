import QtQuick
import QtQuick.Controls
import QtTest
import Velloray
import VellorayTest

// The window from the keyboard, on the sample: Tab and Shift+Tab visit the controls in the
// order FocusOrder keeps, Apply included; the ring shows for the keyboard only; Return and Space
// press the focused button; Escape clears a search field before it closes anything; both redo
// keys redo.
TestCase {
    id: testCase

    name: "Keyboard"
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
    function byName(root, name) {
        return findAll(root, function(item) { return item.objectName === name; })[0];
    }
    function focused() { return testCase.Window.activeFocusItem; }
    function ringOf(control) {
        return findAll(control, function(item) {
            return item.targetRadius !== undefined && item.shown !== undefined;
        })[0];
    }
    // The names of the controls one round of `key` visits, from where the focus is now until it
    // comes back to the first of them.
    function walk(key, modifiers) {
        var names = [];
        var first = null;
        for (var i = 0; i < 80; ++i) {
            keyClick(key, modifiers);
            var item = focused();
            if (item === first)
                return names;
            if (first === null)
                first = item;
            // The canvas's stop hands the keyboard on to its focused item.
            names.push(item.objectName !== "" ? item.objectName
                                              : item.facts !== undefined ? "canvas" : String(item));
        }
        fail("the focus never came back: " + JSON.stringify(names));
    }
    function tabTo(name) {
        for (var i = 0; i < 80 && focused().objectName !== name; ++i)
            keyClick(Qt.Key_Tab);
        compare(focused().objectName, name);
        return focused();
    }
    // A change, so that Undo and Apply can be pressed.
    function arrange() {
        model.editor.arrangeAlphabetically();
        tryVerify(function() { return model.editor.changeCount > 0; });
    }

    function init() {
        model = ViewTest.sampleModel();
    }
    function cleanup() {
        ViewTest.release(model);
        model = null;
    }

    function test_tabFollowsTheFocusOrder_data() {
        return [
            {tag: "rail, nothing changed", expanded: false, changed: false, chips: false,
             toolbar: ["arrangeButton"]},
            {tag: "rail, a change", expanded: false, changed: true, chips: false,
             toolbar: ["undoButton", "arrangeButton", "applyButton"]},
            {tag: "names, a change, chips out", expanded: true, changed: true, chips: true,
             toolbar: ["undoButton", "arrangeChip", "arrangeChip", "arrangeChip", "applyButton"]},
        ];
    }
    function test_tabFollowsTheFocusOrder(data) {
        var view = createTemporaryObject(mainComponent, testCase, {appModel: model});
        view.windowSettings.sidebarExpanded = data.expanded;
        if (data.changed)
            arrange();
        model.editor.arrangeOpen = data.chips;
        var forward = walk(Qt.Key_Tab);
        compare(FocusOrder.breakAt(forward), -1, JSON.stringify(forward));
        var expected = ["sampleRow", "backupsButton", "agentsButton", "sidebarToggle",
                        "pageSearch", "canvas"].concat(data.toolbar, ["librarySearch"]);
        compare(forward, expected);
        // Shift+Tab goes the same way back.
        var backward = walk(Qt.Key_Backtab);
        compare(backward.slice().reverse().join(), expected.slice().join(),
                JSON.stringify(backward));
    }

    // Before a device is read, the welcome view's buttons stand where the canvas stands.
    function test_tabOnTheWelcomeView() {
        ViewTest.release(model);
        model = ViewTest.simulatorModel("trust-pending.json");
        var view = createTemporaryObject(mainComponent, testCase, {appModel: model});
        tryVerify(function() {
            var button = byName(view, "fileManagerButton");
            return button !== undefined && button.visible;
        }, 20000, "the problem card's button");
        var forward = walk(Qt.Key_Tab);
        compare(FocusOrder.breakAt(forward), -1, JSON.stringify(forward));
        compare(forward, ["deviceRow", "sampleRow", "backupsButton", "agentsButton",
                          "sidebarToggle", "fileManagerButton", "sampleButton", "librarySearch"]);
        compare(model.session.phase, DeviceSession.Phase.Welcome);
    }

    // Every stop shows the ring when Tab brings the focus, and only the focused one does.
    function test_focusRingFollowsTheKeyboard() {
        var view = createTemporaryObject(mainComponent, testCase, {appModel: model});
        arrange();
        var rings = findAll(view, function(item) {
            return item.targetRadius !== undefined && item.shown !== undefined;
        });
        verify(rings.length > 0);
        var names = FocusOrder.names;
        for (var i = 0; i < 12; ++i) {
            keyClick(Qt.Key_Tab);
            var item = focused();
            var ring = ringOf(item);
            verify(ring, "a ring on " + item.objectName);
            verify(ring.visible, "the ring of " + item.objectName + " shows");
            var shown = rings.filter(function(r) { return r.visible; });
            compare(shown.length, 1, item.objectName);
            compare(Theme.focusRing, ring.border.color);
        }
    }

    // A click presses a button without taking the keyboard to it: no ring is left behind. A
    // click into a search field shows the caret and its border, but no ring.
    function test_aClickLeavesNoRing() {
        var view = createTemporaryObject(mainComponent, testCase, {appModel: model});
        arrange();
        var undo = byName(view, "undoButton");
        mouseClick(undo);
        verify(!undo.activeFocus);
        verify(!ringOf(undo).visible);
        var search = byName(view, "librarySearch");
        mouseClick(search);
        verify(search.activeFocus);
        verify(!ringOf(search).visible);
        // Ctrl+F brings the keyboard to the page search, ring and all.
        keyClick(Qt.Key_F, Qt.ControlModifier);
        var pageSearch = byName(view, "pageSearch");
        verify(pageSearch.activeFocus);
        verify(ringOf(pageSearch).visible);
    }

    function test_returnAndSpacePressTheFocusedButton_data() {
        return [
            {tag: "Return", key: Qt.Key_Return, modifiers: Qt.NoModifier},
            {tag: "Enter", key: Qt.Key_Enter, modifiers: Qt.KeypadModifier},
            {tag: "Space", key: Qt.Key_Space, modifiers: Qt.NoModifier},
        ];
    }
    function test_returnAndSpacePressTheFocusedButton(data) {
        var view = createTemporaryObject(mainComponent, testCase, {appModel: model});
        arrange();
        var apply = tabTo("applyButton");
        compare(apply.text, "Apply to iPhone");
        compare(apply.Accessible.name, "Apply to iPhone");
        verify(ringOf(apply).visible);
        keyClick(data.key, data.modifiers);
        verify(model.applyController.applySheetOpen);
        tryCompare(view, "panel", WindowPanels.ApplyPanel);
    }

    // A panel opened from the keyboard takes the keyboard: Tab walks its buttons; once it closes
    // the keyboard is back on the button that opened it.
    function test_keyboardGoesIntoThePanelAndBack() {
        var view = createTemporaryObject(mainComponent, testCase, {appModel: model});
        arrange();
        tabTo("applyButton");
        keyClick(Qt.Key_Return);
        tryCompare(view, "panel", WindowPanels.ApplyPanel);
        var panel = byName(view, "panelContent");
        // Its buttons take the keyboard once they show.
        tryVerify(function() {
            return findAll(panel, function(item) { return item.text === "Cancel"; })
                .some(function(button) {
                    for (var p = button; p; p = p.parent) {
                        if (!p.visible)
                            return false;
                    }
                    return true;
                });
        }, 3000);
        keyClick(Qt.Key_Tab);
        var inPanel = false;
        for (var p = focused(); p; p = p.parent)
            inPanel = inPanel || p === panel;
        verify(inPanel, "Tab went to " + focused() + " " + focused().text);
        compare(focused().Accessible.name, focused().text);
        verify(ringOf(focused()).visible);
        keyClick(Qt.Key_Escape);
        compare(view.panel, WindowPanels.NoPanel);
        compare(focused().objectName, "applyButton");
        verify(ringOf(focused()).visible);
    }

    // Return on a focused button presses that button, not the panel's default answer: Return on
    // Cancel keeps the changes Reload would throw away. Elsewhere Return still answers.
    function test_returnOnCancelCancels_data() {
        return [
            {tag: "on Cancel", button: "reloadCancel", reloads: false},
            {tag: "on Start Over", button: "reloadConfirm", reloads: true},
            {tag: "on nothing", button: "", reloads: true},
        ];
    }
    function test_returnOnCancelCancels(data) {
        var view = createTemporaryObject(mainComponent, testCase, {appModel: model});
        arrange();
        view.reload();
        compare(view.panel, WindowPanels.ReloadPanel);
        var button = null;
        tryVerify(function() {
            button = byName(view, data.button !== "" ? data.button : "reloadCancel");
            return button !== undefined && button.visible;
        }, 3000);
        if (data.button !== "")
            button.forceActiveFocus(Qt.TabFocusReason);
        keyClick(Qt.Key_Return);
        compare(view.panel, WindowPanels.NoPanel);
        if (data.reloads)
            tryCompare(model.editor, "changeCount", 0, 5000);
        else
            verify(model.editor.changeCount > 0);
    }

    // Arrange gives way to its chips and the keyboard follows; Close gives it back to Arrange.
    function test_arrangeChipsFromTheKeyboard() {
        var view = createTemporaryObject(mainComponent, testCase, {appModel: model});
        tabTo("arrangeButton");
        keyClick(Qt.Key_Return);
        verify(model.editor.arrangeOpen);
        compare(focused().objectName, "arrangeChip");
        compare(focused().title, "By color");
        verify(ringOf(focused()).visible);
        keyClick(Qt.Key_Tab);
        compare(focused().title, "A to Z");
        keyClick(Qt.Key_Return);
        tryVerify(function() { return model.editor.changeCount > 0; });
        keyClick(Qt.Key_Tab);
        compare(focused().title, "Close");
        keyClick(Qt.Key_Space);
        verify(!model.editor.arrangeOpen);
        compare(focused().objectName, "arrangeButton");
    }

    function test_escapeClearsASearchFieldFirst_data() {
        return [
            {tag: "page search", field: "pageSearch", query: "editor.search"},
            {tag: "App Library search", field: "librarySearch", query: "editor.librarySearch"},
        ];
    }
    function test_escapeClearsASearchFieldFirst(data) {
        var view = createTemporaryObject(mainComponent, testCase, {appModel: model});
        var query = function() { return data.field === "pageSearch" ? model.editor.search
                                                                     : model.editor.librarySearch; };
        model.editor.arrangeOpen = true;
        tabTo(data.field);
        keyClick("m");
        keyClick("a");
        compare(query(), "ma");
        keyClick(Qt.Key_Escape);
        compare(query(), "");
        compare(byName(view, data.field).text, "");
        verify(model.editor.arrangeOpen, "the chips wait for the next Escape");
        keyClick(Qt.Key_Escape);
        verify(!model.editor.arrangeOpen);
    }

    function test_redoKeys_data() {
        return [
            {tag: "Ctrl+Shift+Z", key: Qt.Key_Z, modifiers: Qt.ControlModifier | Qt.ShiftModifier},
            {tag: "Ctrl+Y", key: Qt.Key_Y, modifiers: Qt.ControlModifier},
        ];
    }
    function test_redoKeys(data) {
        createTemporaryObject(mainComponent, testCase, {appModel: model});
        arrange();
        var arranged = model.editor.changeCount;
        keyClick(Qt.Key_Z, Qt.ControlModifier);
        compare(model.editor.changeCount, 0);
        verify(model.editor.canRedo);
        keyClick(data.key, data.modifiers);
        compare(model.editor.changeCount, arranged);
        verify(!model.editor.canRedo);
    }
}
