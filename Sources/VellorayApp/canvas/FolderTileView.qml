import QtQuick
import Velloray

// A folder's tile: its first nine apps and web clips as miniatures on a translucent square.
Item {
    id: tile

    required property AppModel appModel
    required property ItemFacts facts
    property real size: 60

    width: size
    height: size
    Accessible.ignored: true

    Rectangle {
        y: tile.size * 0.03
        width: tile.size
        height: tile.size
        radius: 0.225 * tile.size
        color: Theme.folderShadow
    }
    Rectangle {
        anchors.fill: parent
        radius: 0.225 * tile.size
        color: Theme.folderGlass
        border.color: Theme.folderGlassBorder
        border.width: 1
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: Theme.folderGlassTint
        }
    }

    Grid {
        id: grid
        readonly property real cell: 0.24 * tile.size
        readonly property real gap: 0.055 * tile.size
        anchors.centerIn: parent
        columns: 3
        rows: 3
        spacing: gap
        Repeater {
            model: 9
            Item {
                required property int index
                readonly property var entry: tile.facts.miniatures[index]
                width: grid.cell
                height: grid.cell
                AppIconView {
                    visible: parent.entry !== undefined && parent.entry.shown
                    appModel: tile.appModel
                    identifier: visible ? parent.entry.identifier : ""
                    name: visible ? parent.entry.name : ""
                    size: grid.cell
                }
            }
        }
    }
}
