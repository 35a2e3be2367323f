import QtQuick
import Velloray

// The pages side by side with the Dock under them, leaving room for the floating toolbar. One
// stop of the window's Tab order, between the header and the toolbar: its focus goes to the item
// the keyboard's focus is on (the first of the pages when none is), and keys move it from there
// (appModel.canvas.keyboard).
FocusScope {
    id: canvas
    objectName: "canvas"

    required property AppModel appModel
    // Where the pages' zoom is kept across launches.
    property WindowSettings windowSettings: null
    // Views that hold the canvas's keys say so: the keyboard stays on the canvas while the
    // window's focus is inside one of them.
    readonly property bool canvasKeys: true

    onActiveFocusChanged: {
        if (activeFocus)
            appModel.canvas.keyboard.enter(0)
    }
    // Keys reach the canvas itself while the focused item's view is not made (its page is out of
    // view): the model moves the focus all the same.
    Keys.onShortcutOverride: event => {
        event.accepted = appModel.canvas.keyboard.takesShortcut(event.key, event.modifiers)
    }
    // Shift+Tab from an item leaves the canvas for the stop before it, rather than for the
    // canvas itself (which would hand the keyboard straight back to the item).
    Keys.onBacktabPressed: event => {
        const previous = canvas.nextItemInFocusChain(false)
        if (previous && previous !== canvas)
            previous.forceActiveFocus(Qt.BacktabFocusReason)
        event.accepted = true
    }
    Keys.onPressed: event => {
        event.accepted = appModel.canvas.keyboard.press(event.key, event.modifiers)
                         !== CanvasKeyboard.Ignored
    }
    Connections {
        target: canvas.appModel.canvas.keyboard
        function onShownPageChanged() {
            if (canvas.appModel.canvas.keyboard.shownPage >= 0)
                pageStrip.bringPageIntoView(canvas.appModel.canvas.keyboard.shownPage)
        }
    }
    Connections {
        target: canvas.Window.window
        function onActiveFocusItemChanged() {
            canvas.appModel.canvas.keyboard.focusMovedTo(canvas.Window.activeFocusItem)
        }
    }

    activeFocusOnTab: true
    Accessible.role: Accessible.Pane
    Accessible.name: "Pages"

    // The keyboard on the canvas itself, inside its edge.
    FocusRing {
        shown: canvas.Window.activeFocusItem === canvas
        gap: -6
        targetRadius: 16
    }

    PagesStripView {
        id: pageStrip
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: dock.top
        anchors.bottomMargin: Theme.spacingXLarge
        focus: true
        appModel: canvas.appModel
        windowSettings: canvas.windowSettings
    }

    DockBarView {
        id: dock
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        // Room for the floating toolbar below the Dock.
        anchors.bottomMargin: 80
        appModel: canvas.appModel
    }
}
