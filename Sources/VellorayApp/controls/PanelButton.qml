import QtQuick
import QtQuick.Controls
import Velloray

// A panel's button: plain (text on a light fill) or accent (the prominent action). Disabled,
// it is drawn faded and does nothing. Accessible by its visible text.
AbstractButton {
    id: button

    property bool accent: false
    property int fontSize: 14
    property bool semibold: accent

    implicitHeight: 32
    implicitWidth: label.implicitWidth + 32
    hoverEnabled: true
    opacity: enabled ? 1 : 0.4
    focusPolicy: Qt.TabFocus

    Accessible.role: Accessible.Button
    Accessible.name: button.text
    HoverHandler {
        cursorShape: Qt.PointingHandCursor
    }

    FocusRing {
        shown: button.visualFocus
        targetRadius: 9
    }

    background: Rectangle {
        radius: 9
        color: button.accent ? Theme.accent
                             : (button.hovered ? Theme.hairline : Theme.cardRaised)
        opacity: button.down ? 0.8 : 1
    }

    contentItem: Text {
        id: label
        text: button.text
        font.pixelSize: button.fontSize
        font.weight: button.semibold ? Font.DemiBold : Font.Normal
        color: button.accent ? Theme.onAccent : Theme.ink
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
}
