import QtQuick
import QtQuick.Controls
import Velloray

// After the last page: a click appends an empty page; a drop moves the dragged items onto a new
// last page.
Item {
    id: tile

    required property AppModel appModel

    // A pointer drag over it, or items lifted with the keys to a new page.
    readonly property bool targeted: drop.targeted
        || dropWatch.container === Addresses.page(tile.appModel.editor.pageCount)
    readonly property DropTargetWatch dropWatch: DropTargetWatch {
        appModel: tile.appModel
    }

    width: 84
    Accessible.role: Accessible.Button
    Accessible.name: "Add a page"
    Accessible.onPressAction: tile.appModel.editor.addPage(-1)

    Rectangle {
        anchors.fill: parent
        radius: 28
        color: tile.targeted ? Theme.dropFill
                             : "transparent"
        border.color: Theme.hairline
        border.width: 1
    }
    Column {
        anchors.centerIn: parent
        spacing: Theme.spacingTiny
        SymbolGlyph {
            anchors.horizontalCenter: parent.horizontalCenter
            symbol: "plus"
            size: 20
            font.bold: true
            color: tile.targeted ? Theme.onAccent : Theme.inkSoft
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Page"
            font.pixelSize: Theme.fontFootnote
            font.bold: true
            color: tile.targeted ? Theme.onAccent : Theme.inkSoft
        }
    }
    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        Accessible.ignored: true
        onClicked: tile.appModel.editor.addPage(-1)
        cursorShape: Qt.PointingHandCursor
        ToolTip.visible: containsMouse && !tile.appModel.canvas.dragActive
        ToolTip.delay: Theme.toolTipDelay
        ToolTip.text: "Add a page"
    }
    SpotDropDelegate {
        id: drop
        anchors.fill: parent
        appModel: tile.appModel
        targetContainer: Addresses.page(tile.appModel.editor.pageCount)
    }
}
