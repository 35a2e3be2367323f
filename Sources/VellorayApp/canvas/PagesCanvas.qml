import QtQuick
import Velloray

// The pages side by side with the Dock under them, leaving room for the floating toolbar.
Item {
    id: canvas

    required property AppModel appModel
    // Where the pages' zoom is kept across launches.
    property WindowSettings windowSettings: null

    PagesStripView {
        id: pageStrip
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: dock.top
        anchors.bottomMargin: Theme.spacingXLarge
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
