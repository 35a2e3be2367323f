import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velloray

// One row of the device list: name, subtitle, highlighted when selected.
AbstractButton {
    id: row

    property string title
    property string subtitle
    property bool selected: false
    property bool problem: false

    implicitHeight: 48
    hoverEnabled: true

    background: Rectangle {
        radius: 10
        color: row.selected ? Theme.accent : (row.hovered ? Theme.cardRaised : "transparent")
    }

    contentItem: ColumnLayout {
        spacing: 1
        Label {
            text: row.title
            font.pixelSize: 13
            font.bold: true
            color: row.selected ? Theme.onAccent : Theme.ink
            elide: Text.ElideRight
            Layout.fillWidth: true
            Layout.leftMargin: 10
        }
        Label {
            text: (row.problem ? "⚠ " : "") + row.subtitle
            font.pixelSize: 11
            color: row.selected ? Theme.onAccent : Theme.inkSoft
            elide: Text.ElideRight
            Layout.fillWidth: true
            Layout.leftMargin: 10
        }
    }
}
