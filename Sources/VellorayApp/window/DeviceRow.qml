import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velloray

// One entry of the device list; compact rows show only the symbol.
AbstractButton {
    id: row

    property string deviceId
    property string name
    property string subtitle
    property string symbol
    property bool hasProblem: false
    property bool selected: false
    property bool compact: false

    implicitHeight: compact ? 44 : 50
    implicitWidth: compact ? 44 : 200
    hoverEnabled: true
    focusPolicy: Qt.TabFocus

    Accessible.role: Accessible.Button
    Accessible.name: name
    Accessible.description: subtitle
    // The rail shows no text at all, and an expanded row cuts a long name or problem short:
    // either way the whole of it shows on hover.
    readonly property bool textCut: nameLabel.truncated || subtitleLabel.truncated
    ToolTip.visible: (compact || textCut) && hovered
    ToolTip.text: name + "\n" + subtitle
    ToolTip.delay: Theme.toolTipDelay
    HoverHandler {
        cursorShape: Qt.PointingHandCursor
    }

    FocusRing {
        shown: row.visualFocus
        targetRadius: 11
    }

    background: Rectangle {
        radius: 11
        color: row.selected ? Theme.accent
             : row.hovered ? Theme.hoverTint : "transparent"
    }

    contentItem: Item {
        SymbolIcon {
            id: glyph
            name: row.symbol
            size: 22
            color: row.selected ? Theme.onAccent : Theme.ink
            width: 28
            anchors.verticalCenter: parent.verticalCenter
            x: row.compact ? (parent.width - width) / 2 : 8
        }
        SymbolIcon {
            visible: row.hasProblem
            name: "exclamationmark.triangle.fill"
            size: row.compact ? 12 : 14
            color: row.selected ? Theme.onAccent : Theme.warning
            anchors.right: parent.right
            anchors.rightMargin: row.compact ? 2 : 8
            anchors.verticalCenter: row.compact ? undefined : parent.verticalCenter
            anchors.top: row.compact ? parent.top : undefined
        }
        ColumnLayout {
            visible: !row.compact
            spacing: 1
            anchors.left: glyph.right
            anchors.leftMargin: Theme.spacingMedium
            anchors.right: parent.right
            anchors.rightMargin: row.hasProblem ? 28 : 8
            anchors.verticalCenter: parent.verticalCenter
            Label {
                id: nameLabel
                text: row.name
                font.pixelSize: Theme.fontBody
                font.weight: Font.DemiBold
                color: row.selected ? Theme.onAccent : Theme.ink
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            Label {
                id: subtitleLabel
                text: row.subtitle
                font.pixelSize: Theme.fontCaption
                color: row.selected ? Theme.onAccent : Theme.inkSoft
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
        }
    }
}
