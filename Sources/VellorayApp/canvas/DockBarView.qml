import QtQuick
import Velloray

// Below the pages: the Dock's items on a translucent bar; a drop on the bar appends to the Dock,
// a drop on a cell goes in front of it.
Item {
    id: bar

    required property AppModel appModel

    readonly property DropTargetWatch dropWatch: DropTargetWatch {
        appModel: bar.appModel
    }

    implicitWidth: Math.max(120, content.implicitWidth + 36)
    implicitHeight: content.implicitHeight + 28
    Accessible.role: Accessible.Pane
    Accessible.name: "Dock"

    Rectangle {
        anchors.fill: parent
        anchors.topMargin: 5
        anchors.bottomMargin: -5
        radius: 22
        color: Theme.shadowAmbient
    }
    Rectangle {
        anchors.fill: parent
        radius: 22
        color: Theme.dockGlass
        border.width: bar.dropWatch.container === Addresses.dock ? 2.5 : 1
        border.color: bar.dropWatch.container === Addresses.dock ? Theme.accent : Theme.dockGlassBorder
    }

    SpotDropDelegate {
        anchors.fill: parent
        appModel: bar.appModel
        targetContainer: Addresses.dock
    }

    Row {
        id: content
        anchors.centerIn: parent
        spacing: 18

        Column {
            anchors.verticalCenter: parent.verticalCenter
            Text {
                text: "Dock"
                color: Theme.ink
                font.pixelSize: 15
                font.bold: true
            }
            EvenDigitsText {
                objectName: "dockCount"
                text: dockItems.count + " of " + bar.appModel.session.dockMax
                color: Theme.inkSoft
                font.pixelSize: Theme.fontCaption
                font.bold: true
            }
        }

        Row {
            spacing: 14
            anchors.verticalCenter: parent.verticalCenter
            Repeater {
                id: dockItems
                model: bar.appModel.editor.dock
                ItemCellView {
                    appModel: bar.appModel
                    container: Addresses.dock
                    iconSize: 42
                    showLabel: false
                    isDropSpot: true
                }
            }
            Text {
                visible: dockItems.count === 0
                height: 42
                verticalAlignment: Text.AlignVCenter
                text: "Drag apps here"
                color: Theme.inkSoft
            }
        }
    }
}
