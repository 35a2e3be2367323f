import QtQuick
import Velloray

// A widget or a Smart Stack on a page, filling its slot, with the shared item behaviour.
ItemInteraction {
    id: block

    property real iconSize: 60

    Accessible.role: Accessible.Button
    Accessible.name: facts.widgetTitle
    Accessible.selectable: true
    Accessible.selected: selected
    Accessible.onPressAction: appModel.canvas.click(itemId, false)

    dragVisual: Component {
        Rectangle {
            radius: 0.42 * block.iconSize
            color: Qt.rgba(0.1, 0.1, 0.14, 0.55)
            border.color: Qt.rgba(1, 1, 1, 0.35)
        }
    }

    Item {
        width: block.width
        height: block.height

        Rectangle {
            anchors.fill: parent
            anchors.topMargin: 3
            radius: 0.42 * block.iconSize
            color: Qt.rgba(0, 0, 0, 0.10)
        }
        Rectangle {
            anchors.fill: parent
            radius: 0.42 * block.iconSize
            color: Qt.rgba(0.08, 0.09, 0.13, 0.34)
            border.width: 1
            border.color: Qt.rgba(1, 1, 1, 0.32)
            // A faint light veil at the top stands in for the material's sheen.
            Rectangle {
                anchors.fill: parent
                anchors.margins: 1
                radius: parent.radius - 1
                gradient: Gradient {
                    GradientStop { position: 0; color: Qt.rgba(1, 1, 1, 0.16) }
                    GradientStop { position: 1; color: Qt.rgba(1, 1, 1, 0.02) }
                }
            }
        }

        Column {
            anchors.fill: parent
            anchors.margins: 0.2 * block.iconSize
            spacing: 4
            clip: true

            Row {
                spacing: -0.14 * block.iconSize
                visible: block.facts.widgetOwners.length > 0
                Repeater {
                    model: block.facts.widgetOwners
                    AppIconView {
                        required property string modelData
                        appModel: block.appModel
                        identifier: modelData
                        name: block.appModel.name(modelData)
                        size: 0.5 * block.iconSize
                    }
                }
            }
            Text {
                width: parent.width
                text: block.facts.widgetTitle
                color: "white"
                font.pixelSize: 10
                font.bold: true
                elide: Text.ElideRight
            }
            Text {
                width: parent.width
                text: block.facts.widgetSubtitle
                color: Qt.rgba(1, 1, 1, 0.75)
                font.pixelSize: 9
                font.weight: Font.Medium
                elide: Text.ElideRight
            }
        }
    }
}
