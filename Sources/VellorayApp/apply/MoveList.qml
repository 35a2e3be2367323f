import QtQuick
import QtQuick.Layouts
import Velloray

// Which items go to a different place: a header with their number, then each one's name and
// "from → to", scrolling past 110 points.
ColumnLayout {
    id: list

    required property ApplyPanelState panelState

    spacing: Theme.spacingSmall

    Text {
        Layout.fillWidth: true
        text: list.panelState.moveHeader
        font.pixelSize: Theme.fontFootnote
        font.weight: Font.DemiBold
        color: Theme.ink
        wrapMode: Text.Wrap
    }

    Flickable {
        Layout.fillWidth: true
        Layout.preferredHeight: Math.min(rows.implicitHeight, 110)
        contentHeight: rows.implicitHeight
        contentWidth: width
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: rows
            width: parent.width
            spacing: 3
            Repeater {
                model: list.panelState.moves
                Row {
                    required property var modelData
                    spacing: Theme.spacingSmall
                    Text {
                        text: modelData.name
                        font.pixelSize: Theme.fontFootnote
                        font.weight: Font.DemiBold
                        color: Theme.ink
                    }
                    Text {
                        text: modelData.places
                        font.pixelSize: Theme.fontFootnote
                        color: Theme.inkSoft
                    }
                }
            }
        }
    }
}
