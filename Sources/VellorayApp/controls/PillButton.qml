import QtQuick
import QtQuick.Controls
import Velloray

// A text button in the window's style: filled with the accent colour when it is the view's
// main action, quiet otherwise.
AbstractButton {
    id: button

    property bool prominent: true
    property real fontSize: 13

    implicitHeight: 34
    implicitWidth: label.implicitWidth + 32
    hoverEnabled: true
    focusPolicy: Qt.TabFocus
    opacity: enabled ? 1 : 0.45
    Accessible.role: Accessible.Button
    Accessible.name: text
    HoverHandler {
        cursorShape: Qt.PointingHandCursor
    }

    FocusRing {
        shown: button.visualFocus
        targetRadius: button.height / 2
    }

    background: Rectangle {
        radius: height / 2
        color: button.prominent ? (button.down ? Qt.darker(Theme.accent, 1.12) : Theme.accent)
             : button.down ? Theme.pressTint
             : button.hovered ? Theme.quietFillHover : Theme.quietFill
    }
    contentItem: Text {
        id: label
        text: button.text
        font.pixelSize: button.fontSize
        font.weight: Font.DemiBold
        color: button.prominent ? Theme.onAccent : Theme.ink
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
}
