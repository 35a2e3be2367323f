import QtQuick
import Velloray

// The application's mark: a tile of four home-screen dots on the accent colour.
Rectangle {
    implicitWidth: 30
    implicitHeight: 30
    radius: width * 0.28
    color: Theme.accent
    Accessible.ignored: true

    Grid {
        anchors.centerIn: parent
        columns: 2
        spacing: parent.width * 0.1
        Repeater {
            model: 4
            delegate: Rectangle {
                required property int index
                width: parent.parent.width * 0.24
                height: width
                radius: width * 0.3
                color: Theme.onAccent
                opacity: index === 3 ? 0.45 : 1
            }
        }
    }
}
