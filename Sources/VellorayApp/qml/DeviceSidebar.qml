import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velloray

// The devices the poll has seen, then the sample.
Rectangle {
    id: sidebar

    required property AppModel appModel

    color: Theme.card
    radius: 14

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 12
        spacing: 6

        Label {
            text: "Velloray"
            font.pixelSize: 18
            font.bold: true
            color: Theme.ink
        }
        Label {
            text: "Devices"
            font.pixelSize: 12
            color: Theme.inkSoft
            Layout.topMargin: 8
        }
        Repeater {
            model: sidebar.appModel.devices
            delegate: DeviceButton {
                required property var model
                required property string deviceId
                title: model.name
                subtitle: model.subtitle
                problem: model.hasProblem
                selected: sidebar.appModel.selectedID === deviceId
                onClicked: sidebar.appModel.select(deviceId)
                Layout.fillWidth: true
            }
        }
        DeviceButton {
            title: "Sample iPhone"
            subtitle: "Made-up layout to play with"
            selected: sidebar.appModel.selectedID === "sample"
            onClicked: sidebar.appModel.select("sample")
            Layout.fillWidth: true
        }
        Item {
            Layout.fillHeight: true
        }
        Label {
            text: "Your layout stays on this Mac"
            font.pixelSize: 11
            color: Theme.inkSoft
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
    }
}
