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

    // The same face as on the pages: the device's icon, the sample's art or the letter.
    readonly property bool showsFace: item.kind === "app" || item.kind === "webClip"
                                      || item.kind === "unknown"
    Image {
        id: icon
        anchors.fill: parent
        visible: cell.showsFace
        source: {
            if (!cell.showsFace)
                return "";
            cell.appModel.iconStore.iconRevision;
            return cell.appModel.iconStore.faceSource(
                cell.item.kind === "unknown" ? "" : cell.item.identifier, cell.item.name);
        }
        sourceSize.width: Math.ceil(cell.size * Theme.pixelRatio)
        sourceSize.height: Math.ceil(cell.size * Theme.pixelRatio)
        smooth: true
        mipmap: true
    }

    Rectangle {
        anchors.fill: parent
        radius: cell.size * 0.24
        visible: !icon.visible
        color: cell.item.kind === "folder" ? Theme.miniFolder
             : cell.item.kind === "widget" ? Theme.miniWidget
             : Theme.miniApp
        border.width: Theme.dark ? 0 : 0.5
        border.color: Theme.miniCellBorder

        Text {
            anchors.centerIn: parent
            visible: cell.item.kind === "folder"
            text: cell.item.count
            font.pixelSize: 6
            font.bold: true
            color: Theme.onWallpaper
            style: Text.Outline
            styleColor: Theme.miniLabelShadow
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
