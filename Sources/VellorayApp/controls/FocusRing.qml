import QtQuick
import Velloray

// The ring around the control the keyboard is on, drawn just outside its parent's shape. The
// control says when: `shown` follows its visualFocus (or FocusOrder.showsRing for a text field),
// so a click never leaves a ring behind.
Rectangle {
    property bool shown: false
    // The control's corner radius; the ring keeps the same shape a little further out.
    property real targetRadius: 0
    property real gap: 2

    x: -gap - border.width
    y: -gap - border.width
    width: parent ? parent.width + 2 * (gap + border.width) : 0
    height: parent ? parent.height + 2 * (gap + border.width) : 0
    radius: targetRadius > 0 ? targetRadius + gap + border.width : 0
    z: 1
    visible: shown
    color: "transparent"
    border.width: 2
    border.color: Theme.focusRing
    Accessible.ignored: true
}
