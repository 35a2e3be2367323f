import QtQuick
import QtQuick.Controls
import Velloray

// A button that shows only a symbol; its help text is its tooltip and its accessible name. Tab
// reaches it; a click does not take the keyboard away from where it was.
AbstractButton {
    id: button

    property string symbol
    property string help
    property color tint: Theme.ink
    property real symbolSize: 17

    implicitWidth: 32
    implicitHeight: 32
    hoverEnabled: true
    focusPolicy: Qt.TabFocus
    opacity: enabled ? 1 : 0.35

    Accessible.role: Accessible.Button
    Accessible.name: help
    ToolTip.visible: hovered && help !== ""
    ToolTip.text: help
    ToolTip.delay: Theme.toolTipDelay
    HoverHandler {
        cursorShape: Qt.PointingHandCursor
    }

    FocusRing {
        shown: button.visualFocus
        targetRadius: 8
    }

    background: Rectangle {
        radius: 8
        color: button.down ? Theme.pressTint
             : button.hovered ? Theme.hoverTint : "transparent"
    }
    contentItem: SymbolIcon {
        name: button.symbol
        size: button.symbolSize
        color: button.tint
    }
}
