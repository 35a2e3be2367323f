import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velloray

// Nothing loaded yet: how to connect, what is wrong with a listed device, or the sample.
Item {
    id: welcome

    required property AppModel appModel
    readonly property WelcomeState welcomeState: WelcomeState {
        appModel: welcome.appModel
    }

    Flickable {
        anchors.fill: parent
        contentHeight: Math.max(height, column.implicitHeight + 48)
        contentWidth: width
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        ColumnLayout {
            id: column
            width: Math.min(parent.width - 48, 640)
            anchors.horizontalCenter: parent.horizontalCenter
            y: Math.max(24, (parent.height - implicitHeight) / 2)
            spacing: 14

            Label {
                text: "Let's tidy your home screen"
                font.pixelSize: 28
                font.weight: Font.Bold
                color: Theme.ink
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
            Label {
                text: "Every page side by side. Drag things around, then send it all back in one go."
                font.pixelSize: 14
                color: Theme.inkSoft
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
            Row {
                spacing: 14
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: Theme.spacingXLarge
                Repeater {
                    model: welcome.welcomeState.stepCards
                    delegate: Rectangle {
                        required property var modelData
                        width: 190
                        height: 170
                        radius: 18
                        color: Theme.cardRaised
                        border.color: Theme.hairline
                        Accessible.role: Accessible.StaticText
                        Accessible.name: modelData.title + ". " + modelData.text

                        Label {
                            text: modelData.number
                            font.pixelSize: Theme.fontFootnote
                            font.weight: Font.DemiBold
                            color: Theme.inkSoft
                            anchors.top: parent.top
                            anchors.right: parent.right
                            anchors.margins: Theme.spacingXLarge
                        }
                        Rectangle {
                            id: disc
                            width: 48
                            height: 48
                            radius: 24
                            color: Qt.hsva(modelData.hue, 0.55, 0.95, 0.2)
                            anchors.horizontalCenter: parent.horizontalCenter
                            y: 18
                            SymbolIcon {
                                anchors.centerIn: parent
                                name: modelData.symbol
                                size: 24
                                color: Qt.hsva(modelData.hue, 0.75, Theme.dark ? 0.95 : 0.75, 1)
                            }
                        }
                        Label {
                            id: stepTitle
                            text: modelData.title
                            font.pixelSize: 14
                            font.weight: Font.DemiBold
                            color: Theme.ink
                            anchors.top: disc.bottom
                            anchors.topMargin: Theme.spacingLarge
                            anchors.horizontalCenter: parent.horizontalCenter
                        }
                        Label {
                            text: modelData.text
                            font.pixelSize: Theme.fontFootnote
                            color: Theme.inkSoft
                            wrapMode: Text.Wrap
                            horizontalAlignment: Text.AlignHCenter
                            anchors.top: stepTitle.bottom
                            anchors.topMargin: Theme.spacingTiny
                            anchors.left: parent.left
                            anchors.right: parent.right
                            anchors.margins: 14
                        }
                    }
                }
            }

            DeviceProblemCard {
                objectName: "problemCard"
                visible: welcome.welcomeState.hasProblem
                entry: welcome.welcomeState.problem
                Layout.fillWidth: true
                Layout.maximumWidth: 598
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: Theme.spacingLarge
            }
            RowLayout {
                objectName: "waiting"
                visible: !welcome.welcomeState.hasProblem
                spacing: Theme.spacingMedium
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: Theme.spacingLarge
                ProgressSpinner {
                    running: parent.visible
                    size: 18
                }
                Label {
                    text: "Waiting for a device…"
                    font.pixelSize: Theme.fontBody
                    color: Theme.inkSoft
                }
            }
            PillButton {
                objectName: "sampleButton"
                text: "Explore a sample iPhone"
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: Theme.spacingTiny
                onClicked: welcome.appModel.select("sample")
            }
        }
    }
}
