import QtQuick
import QtQuick.Controls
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
    // The title in full when the block cuts it short.
    ToolTip.visible: hovered && title.truncated
    ToolTip.text: facts.widgetTitle
    ToolTip.delay: Theme.toolTipDelay

    dragVisual: Component {
        Rectangle {
            radius: 0.42 * block.iconSize
            color: Theme.widgetDragFill
            border.color: Theme.widgetDragBorder
        }
    }

    Item {
        width: block.width
        height: block.height

        Rectangle {
            anchors.fill: parent
            anchors.topMargin: 3
            radius: 0.42 * block.iconSize
            color: Theme.widgetShadow
        }
        Rectangle {
            anchors.fill: parent
            radius: 0.42 * block.iconSize
            color: Theme.widgetGlass
            border.width: 1
            border.color: Theme.widgetGlassBorder
            // A faint light veil at the top stands in for the material's sheen.
            Rectangle {
                anchors.fill: parent
                anchors.margins: 1
                radius: parent.radius - 1
                gradient: Gradient {
                    GradientStop { position: 0; color: Theme.widgetSheenTop }
                    GradientStop { position: 1; color: Theme.widgetSheenBottom }
                }
            }
        }

        Column {
            anchors.fill: parent
            anchors.margins: 0.2 * block.iconSize
            spacing: Theme.spacingTiny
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
                id: title
                width: parent.width
                text: block.facts.widgetTitle
                color: Theme.onWallpaper
                font.pixelSize: 10
                font.bold: true
                elide: Text.ElideRight
            }
            Text {
                width: parent.width
                text: block.facts.widgetSubtitle
                color: Theme.onGlassSoft
                font.pixelSize: 9
                font.weight: Font.Medium
                elide: Text.ElideRight
            }
        }
    }
}
