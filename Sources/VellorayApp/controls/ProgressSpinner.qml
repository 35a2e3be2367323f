import QtQuick
import Velloray

// A small spinning progress indicator drawn from plain rectangles: twelve spokes of falling
// opacity turning in steps. Qt's own BusyIndicator draws nothing under the software renderer,
// which screenshots and many Linux machines use.
Item {
    id: spinner

    property bool running: true
    property color color: Theme.inkSoft
    property real size: 20

    implicitWidth: size
    implicitHeight: size
    Accessible.role: Accessible.Animation
    Accessible.name: "In progress"

    Item {
        id: wheel
        anchors.fill: parent

        Repeater {
            model: 12
            Rectangle {
                required property int index
                width: Math.max(1.5, spinner.size * 0.09)
                height: spinner.size * 0.28
                radius: width / 2
                color: spinner.color
                opacity: 1 - index / 12 * 0.85
                x: (spinner.size - width) / 2
                y: 0
                transform: Rotation {
                    origin.x: width / 2
                    origin.y: spinner.size / 2
                    angle: -index * 30
                }
            }
        }

        // Steps of one spoke, as a native spinner turns.
        NumberAnimation on rotation {
            running: spinner.running && spinner.visible
            from: 0
            to: 360
            duration: 1000
            loops: Animation.Infinite
            easing.type: Easing.Linear
        }
    }
}
