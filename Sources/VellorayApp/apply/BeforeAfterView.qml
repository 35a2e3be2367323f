import QtQuick
import QtQuick.Layouts
import Velloray

// The device's layout as loaded ("Now") above the draft ("After"), each a row of mini pages
// that scrolls sideways; what the draft touched is outlined in both.
Rectangle {
    id: view

    required property AppModel appModel
    required property ApplyPanelState panelState

    implicitHeight: rows.implicitHeight + 24
    radius: 12
    color: Theme.cardVeil

    ColumnLayout {
        id: rows
        x: 12
        y: 12
        width: parent.width - 24
        spacing: Theme.spacingLarge

        Repeater {
            model: [
                { caption: "Now", pages: view.panelState.beforePages },
                { caption: "After", pages: view.panelState.afterPages }
            ]
            RowLayout {
                required property var modelData
                Layout.fillWidth: true
                spacing: Theme.spacingLarge

                Text {
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    Layout.preferredWidth: 40
                    Layout.alignment: Qt.AlignTop
                    Layout.topMargin: Theme.spacingTiny
                    text: modelData.caption.toUpperCase()
                    font.pixelSize: Theme.fontCaption
                    font.bold: true
                    color: Theme.inkSoft
                }
                Flickable {
                    Layout.fillWidth: true
                    Layout.preferredHeight: strip.implicitHeight
                    Layout.alignment: Qt.AlignTop
                    contentWidth: strip.implicitWidth
                    contentHeight: strip.implicitHeight
                    flickableDirection: Flickable.HorizontalFlick
                    boundsBehavior: Flickable.StopAtBounds
                    clip: true

                    Row {
                        id: strip
                        spacing: Theme.spacingLarge
                        Repeater {
                            model: modelData.pages
                            MiniPage {
                                required property var modelData
                                appModel: view.appModel
                                page: modelData
                            }
                        }
                    }
                }
            }
        }
    }
}
