import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velloray

// One arrange choice; it arrives from the left after its own delay, so the chips come one
// after another.
AbstractButton {
    id: chip

    property string symbol
    property string title
    property int order: 0
    property bool quiet: false
    property string demoAnchor

    implicitHeight: 30
    implicitWidth: row.implicitWidth + 22
    hoverEnabled: true
    focusPolicy: Qt.TabFocus
    opacity: 0
    Accessible.role: Accessible.Button
    Accessible.name: title
    HoverHandler {
        cursorShape: Qt.PointingHandCursor
    }

    // Where the chip is drawn relative to its place: 10 points to the left before it arrives.
    property real shift: -10
    transform: Translate { x: chip.shift }

    Component.onCompleted: arrival.start()
    SequentialAnimation {
        id: arrival
        PauseAnimation { duration: WindowRules.chipDelayMs(chip.order) }
        ParallelAnimation {
            NumberAnimation { target: chip; property: "opacity"; to: 1; duration: Theme.springDuration; easing.type: Easing.OutCubic }
            NumberAnimation { target: chip; property: "shift"; to: 0; duration: Theme.springDuration; easing.type: Easing.OutBack }
        }
    }

    FocusRing {
        shown: chip.visualFocus
        targetRadius: chip.height / 2
    }

    background: Rectangle {
        radius: height / 2
        color: chip.quiet ? "transparent"
             : chip.down ? Qt.darker(Theme.accent, 1.15) : Theme.accent
        border.color: chip.quiet ? Theme.barOutline : "transparent"
    }
    contentItem: Item {
        RowLayout {
            id: row
            anchors.centerIn: parent
            spacing: 5
            SymbolIcon {
                name: chip.symbol
                size: 15
                color: chip.quiet ? Theme.barText : Theme.onAccent
                opacity: chip.quiet ? 0.7 : 1
            }
            Label {
                text: chip.title
                font.pixelSize: Theme.fontFootnote
                font.weight: Font.DemiBold
                color: chip.quiet ? Theme.barText : Theme.onAccent
                opacity: chip.quiet ? 0.7 : 1
            }
        }
    }
}
