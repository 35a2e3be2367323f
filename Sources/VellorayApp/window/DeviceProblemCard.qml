import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velloray

// What to do about a device that cannot be read yet: a title, numbered advice and, for trust
// problems, the button that opens the file manager.
Rectangle {
    id: card

    // From WelcomeState.problem.
    property problemCard entry

    implicitWidth: 520
    implicitHeight: content.implicitHeight + 32
    radius: 16
    color: Theme.cardRaised
    border.color: Theme.hairline
    Accessible.role: Accessible.Grouping
    Accessible.name: entry.title

    ColumnLayout {
        id: content
        anchors.fill: parent
        anchors.margins: 16
        spacing: Theme.spacingMedium

        RowLayout {
            spacing: Theme.spacingMedium
            SymbolIcon {
                name: "exclamationmark.triangle.fill"
                size: 18
                color: Theme.warning
            }
            Label {
                text: card.entry.title
                font.pixelSize: 15
                font.weight: Font.DemiBold
                color: Theme.ink
                Layout.fillWidth: true
            }
        }
        Repeater {
            model: card.entry.advice
            delegate: RowLayout {
                required property int index
                required property string modelData
                spacing: Theme.spacingMedium
                Layout.fillWidth: true
                Label {
                    text: (index + 1) + "."
                    font.pixelSize: Theme.fontBody
                    color: Theme.inkSoft
                    Layout.alignment: Qt.AlignTop
                }
                Label {
                    text: modelData
                    font.pixelSize: Theme.fontBody
                    color: Theme.ink
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                }
            }
        }
        PillButton {
            objectName: "fileManagerButton"
            visible: card.entry.offersFileManager
            prominent: false
            text: WindowRules.fileManagerButtonTitle
            Layout.topMargin: Theme.spacingTiny
            onClicked: WindowRules.openFileManager()
        }
    }
}
