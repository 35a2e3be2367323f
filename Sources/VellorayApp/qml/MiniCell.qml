import QtQuick
import Velloray

// One item of a mini page, 13 points square: an app's or web clip's icon, a folder's item
// count, a widget's plain square, or the placeholder; outlined in the accent colour when the
// draft touched it.
Item {
    id: cell

    required property AppModel appModel
    // {kind, identifier, name, count, highlighted} as the panel's state gives it.
    required property var item
    property real size: 13
    readonly property bool highlighted: item.highlighted

    width: size
    height: size
    Accessible.role: Accessible.Graphic
    Accessible.name: item.name

    Image {
        id: icon
        anchors.fill: parent
        visible: (cell.item.kind === "app" || cell.item.kind === "webClip")
                 && status === Image.Ready
        // Only icons the model holds are asked for; the rest draw the placeholder.
        source: cell.item.identifier !== "" && cell.appModel.iconStore.iconRevision >= 0
                && cell.appModel.iconStore.hasIcon(cell.item.identifier)
                ? "image://icon/" + cell.item.identifier + "?" + cell.appModel.iconStore.iconRevision
                : ""
        sourceSize.width: 64
        sourceSize.height: 64
        smooth: true
        mipmap: true
    }

    Rectangle {
        anchors.fill: parent
        radius: cell.size * 0.24
        visible: !icon.visible
        color: cell.item.kind === "folder" ? Qt.rgba(1, 1, 1, 0.35)
             : cell.item.kind === "widget" ? Qt.rgba(1, 1, 1, 0.2)
             : Qt.rgba(0.55, 0.55, 0.6, 0.6)
        border.width: Theme.dark ? 0 : 0.5
        border.color: Qt.rgba(0, 0, 0, 0.12)

        Text {
            anchors.centerIn: parent
            visible: cell.item.kind === "folder"
            text: cell.item.count
            font.pixelSize: 6
            font.bold: true
            color: "white"
            style: Text.Outline
            styleColor: Qt.rgba(0, 0, 0, 0.25)
        }
    }

    Rectangle {
        objectName: "highlight"
        visible: cell.highlighted
        anchors.fill: parent
        anchors.margins: -3.5
        radius: cell.size * 0.24 + 3.5
        color: "transparent"
        border.width: 2
        border.color: Theme.accent
    }
}
