import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velloray

// The loaded device's backups, newest first, each with its "Restore" button.
ColumnLayout {
    id: list

    required property AppModel appModel

    spacing: Theme.spacingSmall

    Repeater {
        id: rows
        model: list.appModel.backups
        delegate: Rectangle {
            id: backupRow

            required property int index
            required property date date
            required property int pageCount
            required property int itemCount
            readonly property string dateText: WindowRules.backupDateText(date)
            // Rows of one day differ only by their time, so the line leads with it; the whole date
            // waits in the tooltip.
            readonly property string rowText: WindowRules.backupRowText(date)

            Layout.fillWidth: true
            implicitHeight: 52
            radius: 10
            color: Theme.cardRaised
            Accessible.role: Accessible.ListItem
            Accessible.name: dateText
            readonly property string fullDateText: WindowRules.backupFullDateText(date)
            ToolTip.text: fullDateText
            ToolTip.visible: rowHover.hovered
            ToolTip.delay: Theme.toolTipDelay

            HoverHandler {
                id: rowHover
            }

            ColumnLayout {
                anchors.left: parent.left
                anchors.leftMargin: Theme.spacingLarge
                anchors.right: restore.left
                anchors.rightMargin: Theme.spacingSmall
                anchors.verticalCenter: parent.verticalCenter
                spacing: 1
                Label {
                    objectName: "backupRowDate"
                    text: backupRow.rowText
                    font.pixelSize: Theme.fontFootnote
                    font.weight: Font.DemiBold
                    color: Theme.ink
                    elide: Text.ElideRight
                    Layout.fillWidth: true
                }
                Label {
                    text: WindowRules.backupSummary(backupRow.pageCount, backupRow.itemCount)
                    font.pixelSize: Theme.fontCaption
                    color: Theme.inkSoft
                    elide: Text.ElideRight
                    Layout.fillWidth: true
                }
            }
            PillButton {
                id: restore
                objectName: "restoreButton"
                text: "Restore"
                prominent: false
                fontSize: 11
                implicitHeight: 26
                enabled: list.appModel.applyController.canWrite
                anchors.right: parent.right
                anchors.rightMargin: Theme.spacingMedium
                anchors.verticalCenter: parent.verticalCenter
                onClicked: list.appModel.applyController.askToRestoreBackup(backupRow.index)
            }
        }
    }

    ColumnLayout {
        visible: rows.count === 0
        spacing: Theme.spacingSmall
        Layout.fillWidth: true
        Layout.topMargin: Theme.spacingTiny
        SymbolIcon {
            name: "clock.arrow.circlepath"
            size: 22
            color: Theme.inkSoft
            Layout.alignment: Qt.AlignHCenter
        }
        Label {
            text: "No backups yet"
            font.pixelSize: Theme.fontFootnote
            font.weight: Font.DemiBold
            color: Theme.ink
            Layout.alignment: Qt.AlignHCenter
        }
        Label {
            text: "Velloray saves one before every Apply and keeps the last 10 for each device."
            font.pixelSize: Theme.fontCaption
            color: Theme.inkSoft
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            Layout.fillWidth: true
        }
    }
}
