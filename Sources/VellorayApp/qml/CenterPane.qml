import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velloray

// The centre of the window: what the model's phase says, and the notice banner.
Rectangle {
    id: pane

    required property AppModel appModel

    color: Theme.card
    radius: 22

    ColumnLayout {
        anchors.centerIn: parent
        spacing: 12
        visible: pane.appModel.phase === AppModel.Phase.Welcome

        Label {
            text: "Let's tidy your home screen"
            font.pixelSize: 26
            font.bold: true
            color: Theme.ink
            Layout.alignment: Qt.AlignHCenter
        }
        Label {
            text: "Every page side by side. Drag things around, then send it all back in one go."
            color: Theme.inkSoft
            Layout.alignment: Qt.AlignHCenter
        }
        Label {
            text: "Waiting for a device…"
            color: Theme.inkSoft
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 12
        }
        Button {
            text: "Explore a sample iPhone"
            Layout.alignment: Qt.AlignHCenter
            onClicked: pane.appModel.select("sample")
        }
    }

    ColumnLayout {
        anchors.centerIn: parent
        spacing: 10
        visible: pane.appModel.phase === AppModel.Phase.Loading

        BusyIndicator {
            running: parent.visible
            Layout.alignment: Qt.AlignHCenter
        }
        Label {
            text: "Reading your home screen…"
            color: Theme.ink
            Layout.alignment: Qt.AlignHCenter
        }
        Label {
            text: "Nothing on the device is changed."
            color: Theme.inkSoft
            Layout.alignment: Qt.AlignHCenter
        }
    }

    ColumnLayout {
        anchors.centerIn: parent
        spacing: 10
        visible: pane.appModel.phase === AppModel.Phase.Failed

        Label {
            text: "Couldn't read this device"
            font.pixelSize: 18
            font.bold: true
            color: Theme.ink
            Layout.alignment: Qt.AlignHCenter
        }
        Label {
            text: pane.appModel.failureMessage
            color: Theme.inkSoft
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            Layout.maximumWidth: 460
            Layout.alignment: Qt.AlignHCenter
        }
        Button {
            text: "Try again"
            Layout.alignment: Qt.AlignHCenter
            onClicked: pane.appModel.reload()
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 20
        spacing: 10
        visible: pane.appModel.phase === AppModel.Phase.Ready

        RowLayout {
            spacing: 14
            Label {
                text: pane.appModel.deviceName
                font.pixelSize: 22
                font.bold: true
                color: Theme.ink
            }
            Label {
                visible: !pane.appModel.isSample
                text: (pane.appModel.isPad ? "iPadOS " : "iOS ") + pane.appModel.productVersion
                color: Theme.inkSoft
            }
            Label {
                text: pane.appModel.pageCount + " pages"
                color: Theme.inkSoft
            }
            Label {
                text: pane.appModel.gridColumns + " × " + pane.appModel.gridRows + " grid"
                color: Theme.inkSoft
            }
        }

        PagesStripView {
            Layout.fillWidth: true
            Layout.fillHeight: true
            appModel: pane.appModel
        }

        DockBarView {
            Layout.alignment: Qt.AlignHCenter
            Layout.bottomMargin: 6
            appModel: pane.appModel
        }
    }

    Rectangle {
        id: banner

        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        anchors.topMargin: 12
        visible: pane.appModel.notice !== ""
        height: 30
        width: noticeText.implicitWidth + 32
        radius: height / 2
        color: Theme.accent

        Label {
            id: noticeText
            anchors.centerIn: parent
            text: pane.appModel.notice
            color: "white"
            font.pixelSize: 12
            font.weight: Font.DemiBold
        }
        HoverHandler {
            onHoveredChanged: pane.appModel.noticeHovered = hovered
        }
    }
}
