import QtQuick
import Velloray

// An app's or web clip's icon from the model, on a rounded tile; a plain tile until it arrives.
Rectangle {
    id: tile

    required property AppModel appModel
    property string identifier
    property string label

    implicitWidth: 40
    implicitHeight: 40
    radius: width * 0.23
    color: Theme.hairline
    clip: true
    Accessible.ignored: true

    Image {
        anchors.fill: parent
        source: tile.identifier === "" || !tile.appModel.iconStore.hasIcon(tile.identifier) ? ""
              : "image://icon/" + encodeURIComponent(tile.identifier) + "?" + tile.appModel.iconStore.iconRevision
        sourceSize.width: 120
        sourceSize.height: 120
        asynchronous: false
        cache: false
        smooth: true
        visible: status === Image.Ready
    }
    Text {
        anchors.centerIn: parent
        visible: !tile.appModel.iconStore.hasIcon(tile.identifier) || tile.identifier === ""
        text: tile.label.length > 0 ? tile.label.charAt(0).toUpperCase() : ""
        font.pixelSize: tile.width * 0.42
        font.weight: Font.DemiBold
        color: Theme.inkSoft
    }
}
