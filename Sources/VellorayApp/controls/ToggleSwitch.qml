import QtQuick
import QtQuick.Controls
import Velloray

// An on/off switch that reads as on when it is: the track fills with the accent colour and the
// knob slides to the right; off, a grey track with the knob on the left.
Switch {
    id: toggle

    property color textColor: Theme.ink

    hoverEnabled: true
    focusPolicy: Qt.TabFocus
    Accessible.role: Accessible.CheckBox
    Accessible.name: text
    Accessible.checkable: true
    Accessible.checked: checked
    HoverHandler {
        cursorShape: Qt.PointingHandCursor
    }

    indicator: Rectangle {
        implicitWidth: 40
        implicitHeight: 22
        x: toggle.leftPadding
        y: parent.height / 2 - height / 2
        radius: height / 2
        color: toggle.checked ? Theme.accent
             : toggle.hovered ? Theme.switchTrackHover : Theme.switchTrack
        opacity: toggle.enabled ? 1 : 0.45
        Behavior on color { ColorAnimation { duration: 150 } }

        Rectangle {
            width: 18
            height: 18
            radius: 9
            y: 2
            x: toggle.checked ? parent.width - width - 2 : 2
            color: Theme.switchKnob
            border.width: 0.5
            border.color: Theme.switchKnobBorder
            Behavior on x { NumberAnimation { duration: 150; easing.type: Easing.OutCubic } }
        }
        FocusRing {
            shown: toggle.visualFocus
            targetRadius: parent.radius
        }
    }

    contentItem: Text {
        leftPadding: toggle.text !== "" ? toggle.indicator.width + toggle.spacing : 0
        text: toggle.text
        font.pixelSize: Theme.fontBody
        color: toggle.textColor
        verticalAlignment: Text.AlignVCenter
    }
}
