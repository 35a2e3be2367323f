import QtQuick
import QtQuick.Controls
import Velloray

// A search field with the magnifying glass and a clear button; `text` follows `query`, and
// every edit goes out through `edited`. Escape clears it first (the window's Escape rule asks
// `clear()`), so the clear button needs no place of its own in the Tab order.
TextField {
    id: field

    property string query
    signal edited(string text)

    function clear() { field.edited("") }

    text: query
    onTextEdited: field.edited(text)
    leftPadding: 30
    rightPadding: clear.visible ? 30 : 10
    implicitHeight: 30
    font.pixelSize: Theme.fontBody
    color: Theme.ink
    placeholderTextColor: Theme.inkSoft
    selectByMouse: true
    Accessible.role: Accessible.EditableText
    Accessible.name: placeholderText

    background: Rectangle {
        radius: 9
        color: Theme.cardRaised
        border.color: field.activeFocus ? Theme.accent : Theme.hairline
        border.width: field.activeFocus ? 2 : 1
    }

    FocusRing {
        shown: FocusOrder.showsRing(field.activeFocus, field.focusReason)
        targetRadius: 9
    }

    SymbolIcon {
        name: "magnifyingglass"
        size: 16
        color: Theme.inkSoft
        anchors.left: parent.left
        anchors.leftMargin: Theme.spacingMedium
        anchors.verticalCenter: parent.verticalCenter
    }
    IconButton {
        id: clear
        symbol: "xmark.circle.fill"
        help: "Clear search"
        tint: Theme.inkSoft
        symbolSize: 15
        focusPolicy: Qt.NoFocus
        implicitWidth: 24
        implicitHeight: 24
        visible: field.text.length > 0
        anchors.right: parent.right
        anchors.rightMargin: Theme.spacingTiny
        anchors.verticalCenter: parent.verticalCenter
        onClicked: field.clear()
    }
}
