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
    readonly property var art: hasImage ? ({}) : CanvasRules.art(identifier)
    readonly property bool hasArt: art.symbol !== undefined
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
        color: Qt.rgba(0, 0, 0, 0.07)
    }
    Rectangle {
        y: icon.size * 0.03
        width: icon.size
        height: icon.size
        radius: icon.radius
        color: Qt.rgba(0, 0, 0, 0.18)
    }

    Image {
        visible: icon.hasImage
        anchors.fill: parent
        // Served already clipped to the rounded square: the software renderer draws no masks.
        source: icon.hasImage ? "image://icon/" + encodeURIComponent(icon.identifier)
                                + "?shape=rounded&revision=" + icon.appModel.iconStore.iconRevision : ""
        sourceSize.width: Math.ceil(icon.size * 2)
        sourceSize.height: Math.ceil(icon.size * 2)
        smooth: true
        mipmap: true
        asynchronous: false
    }

    Rectangle {
        visible: !icon.hasImage
        anchors.fill: parent
        radius: icon.radius
        gradient: Gradient {
            GradientStop {
                position: 0
                color: icon.hasArt ? Qt.hsva(icon.art.hue, 0.55, 1.0, 1) : Qt.rgba(1, 1, 1, 0.55)
            }
            GradientStop {
                position: 1
                color: icon.hasArt ? Qt.hsva(icon.art.hue, 0.85, 0.82, 1) : Qt.rgba(1, 1, 1, 0.30)
            }
        }

        SymbolGlyph {
            visible: icon.hasArt
            anchors.centerIn: parent
            symbol: icon.hasArt ? icon.art.symbol : ""
            size: icon.size * 0.46
            color: "white"
        }
        Text {
            visible: !icon.hasArt && icon.name !== ""
            anchors.centerIn: parent
            text: icon.name.length > 0 ? icon.name.charAt(0).toUpperCase() : ""
            font.pixelSize: Math.max(1, icon.size * 0.45)
            font.bold: true
            color: Qt.rgba(1, 1, 1, 0.9)
        }
    }
}
