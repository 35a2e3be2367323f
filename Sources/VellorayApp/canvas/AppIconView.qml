import QtQuick
import Velloray

// An app's icon: the loaded image, else the sample's art, else a placeholder with a letter.
Item {
    id: icon

    required property AppModel appModel
    property string identifier
    property string name
    property real size: 60

    readonly property bool hasImage: identifier !== "" && appModel.iconStore.iconRevision >= 0
                                     && appModel.iconStore.hasIcon(identifier)
    readonly property real radius: 0.225 * size

    width: size
    height: size
    Accessible.ignored: true

    // The shadow: black at 18%, a little below, softened by a wider faint ring.
    Rectangle {
        x: -icon.size * 0.03
        y: 0
        width: icon.size * 1.06
        height: icon.size * 1.06
        radius: icon.radius + icon.size * 0.03
        color: Theme.shadowAmbient
    }
    Rectangle {
        y: icon.size * 0.03
        width: icon.size
        height: icon.size
        radius: icon.radius
        color: Theme.shadowContact
    }

    // The face is one prepared picture: the loaded icon clipped to its rounded square, the
    // sample's art, or the placeholder letter (the store decides which).
    Image {
        anchors.fill: parent
        source: {
            icon.appModel.iconStore.iconRevision;
            return icon.appModel.iconStore.faceSource(icon.identifier, icon.name);
        }
        sourceSize.width: Math.ceil(icon.size * Theme.pixelRatio)
        sourceSize.height: Math.ceil(icon.size * Theme.pixelRatio)
        smooth: true
        mipmap: true
        asynchronous: false
    }
}
