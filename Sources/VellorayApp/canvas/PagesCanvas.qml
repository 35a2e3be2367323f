import QtQuick
import Velloray

// The pages side by side with the Dock under them, leaving room for the floating toolbar. One
// stop of the window's Tab order, between the header and the toolbar.
FocusScope {
    id: canvas
    objectName: "canvas"

    required property AppModel appModel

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
        appModel: canvas.appModel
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
