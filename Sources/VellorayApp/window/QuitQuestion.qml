import QtQuick
import QtQuick.Layouts
import Velloray

// Asked when the person quits or closes the window while a write to the device runs: leaving
// now may leave the device between two layouts. "Quit Anyway" ends the program the orderly way.
InWindowPanel {
    id: panel

    required property AppModel appModel
    // The program's quit; a host without one (a test) listens to quitConfirmed alone.
    signal quitConfirmed()

    shown: appModel.askingToQuit
    dismissible: true
    cardWidth: 420
    onDismissRequested: panel.appModel.cancelQuit()

    ColumnLayout {
        x: 24
        width: panel.cardWidth - 48
        spacing: 18

        Item { Layout.preferredHeight: 6 }

        Text {
            objectName: "quitQuestion"
            text: panel.appModel.quitQuestion
            color: Theme.ink
            font.pixelSize: 17
            font.bold: true
            wrapMode: Text.WordWrap
            Layout.fillWidth: true
            Accessible.role: Accessible.Heading
        }

        RowLayout {
            Layout.fillWidth: true
            Item { Layout.fillWidth: true }
            PanelButton {
                objectName: "keepWritingButton"
                text: "Cancel"
                onClicked: panel.appModel.cancelQuit()
            }
            PanelButton {
                objectName: "quitAnywayButton"
                text: "Quit Anyway"
                accent: true
                onClicked: {
                    panel.appModel.cancelQuit()
                    panel.quitConfirmed()
                }
            }
        }

        Item { Layout.preferredHeight: 6 }
    }
}
