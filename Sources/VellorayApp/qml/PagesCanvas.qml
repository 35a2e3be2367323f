import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velloray

// The pages side by side with the Dock under them, leaving room for the floating toolbar.
Item {
    id: canvas

    required property AppModel appModel

    ListView {
        id: pageStrip
        anchors.fill: parent
        anchors.leftMargin: 18
        anchors.rightMargin: 18
        anchors.bottomMargin: 160
        orientation: ListView.Horizontal
        spacing: 22
        clip: true
        model: canvas.appModel.pages
        delegate: PageColumn {
            required property int index
            required property var items
            title: "Page " + (index + 1)
            itemModel: items
            height: pageStrip.height
        }
    }

    PageColumn {
        title: "Dock"
        itemModel: canvas.appModel.dock
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: pageStrip.bottom
        anchors.margins: 18
        anchors.topMargin: 12
        height: 64
        horizontal: true
    }
}
