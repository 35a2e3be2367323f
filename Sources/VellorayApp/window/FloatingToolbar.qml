import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velloray

// The capsule over the bottom of the canvas: undo and redo, arrange, the draft's issues, the
// change count and Apply.
Rectangle {
    id: bar

    required property AppModel appModel
    readonly property ToolbarState toolbarState: ToolbarState {
        appModel: bar.appModel
    }

    // Closing the chips from the keyboard leaves it on Arrange, where it was before they opened.
    function closeArrange(keyboard) {
        appModel.editor.arrangeOpen = false
        if (keyboard)
            arrange.forceActiveFocus(Qt.TabFocusReason)
    }

    implicitWidth: row.implicitWidth + 16
    implicitHeight: 46
    radius: height / 2
    color: Theme.bar
    border.color: Theme.barBorder

    RowLayout {
        id: row
        anchors.centerIn: parent
        spacing: Theme.spacingTiny

        IconButton {
            objectName: "undoButton"
            symbol: "arrow.uturn.backward"
            help: "Undo"
            tint: Theme.barText
            enabled: bar.appModel.editor.canUndo
            onClicked: bar.appModel.editor.undo()
        }
        IconButton {
            objectName: "redoButton"
            symbol: "arrow.uturn.forward"
            help: "Redo"
            tint: Theme.barText
            enabled: bar.appModel.editor.canRedo
            onClicked: bar.appModel.editor.redo()
        }
        Rectangle {
            implicitWidth: 1
            implicitHeight: 20
            color: Theme.barSeparator
            Layout.leftMargin: Theme.spacingTiny
            Layout.rightMargin: Theme.spacingTiny
        }
        AbstractButton {
            id: arrange
            objectName: "arrangeButton"
            property string demoAnchor: "arrange"
            visible: !bar.appModel.editor.arrangeOpen
            text: "Arrange"
            implicitHeight: 30
            implicitWidth: arrangeRow.implicitWidth + 20
            hoverEnabled: true
            focusPolicy: Qt.TabFocus
            Accessible.role: Accessible.Button
            Accessible.name: text
            onClicked: {
                // The button gives way to the chips; the keyboard goes on to the first of them.
                const keyboard = visualFocus
                bar.appModel.editor.arrangeOpen = true
                if (keyboard && chips.count > 0)
                    chips.itemAt(0).forceActiveFocus(Qt.TabFocusReason)
            }
            FocusRing {
                shown: arrange.visualFocus
                targetRadius: arrange.height / 2
            }
            HoverHandler {
                cursorShape: Qt.PointingHandCursor
            }
            background: Rectangle {
                radius: height / 2
                color: arrange.hovered ? Theme.barHover : "transparent"
            }
            contentItem: Item {
                RowLayout {
                    id: arrangeRow
                    anchors.centerIn: parent
                    spacing: 5
                    SymbolIcon {
                        name: "wand.and.stars"
                        size: 16
                        color: Theme.barText
                    }
                    Label {
                        text: arrange.text
                        font.pixelSize: Theme.fontBody
                        font.weight: Font.DemiBold
                        color: Theme.barText
                    }
                }
            }
        }
        Repeater {
            id: chips
            model: bar.appModel.editor.arrangeOpen ? WindowRules.arrangeChips : []
            delegate: ArrangeChip {
                required property var modelData
                objectName: "arrangeChip"
                symbol: modelData.symbol
                title: modelData.title
                order: modelData.order
                quiet: modelData.quiet
                demoAnchor: modelData.anchor
                onClicked: {
                    if (modelData.action === "color")
                        bar.appModel.editor.arrangeByColor()
                    else if (modelData.action === "az")
                        bar.appModel.editor.arrangeAlphabetically()
                    else
                        bar.closeArrange(visualFocus)
                }
            }
        }
        Rectangle {
            implicitWidth: 1
            implicitHeight: 20
            color: Theme.barSeparator
            Layout.leftMargin: Theme.spacingTiny
            Layout.rightMargin: Theme.spacingTiny
        }
        SymbolIcon {
            objectName: "issuesWarning"
            visible: bar.toolbarState.hasIssues
            name: "exclamationmark.triangle.fill"
            size: 17
            color: Theme.accent
            Layout.rightMargin: Theme.spacingTiny
            Accessible.ignored: false
            Accessible.role: Accessible.StaticText
            Accessible.name: bar.toolbarState.issuesText
            HoverHandler {
                id: issuesHover
            }
            ToolTip.visible: issuesHover.hovered
            ToolTip.text: bar.toolbarState.issuesText
            ToolTip.delay: Theme.toolTipDelay
        }
        Label {
            objectName: "changeCount"
            text: bar.toolbarState.changeCountText
            font.pixelSize: Theme.fontFootnote
            color: Theme.barText
            opacity: 0.75
            Layout.rightMargin: Theme.spacingSmall
        }
        Item {
            implicitWidth: applyRow.implicitWidth + 24
            implicitHeight: 32
            HoverHandler {
                id: applyHover
                cursorShape: applyButton.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
            }
            AbstractButton {
                id: applyButton
                objectName: "applyButton"
                property string demoAnchor: "apply"
                text: bar.toolbarState.applyButton.title
                enabled: bar.toolbarState.applyButton.enabled
                implicitHeight: 32
                implicitWidth: applyRow.implicitWidth + 24
                hoverEnabled: true
                focusPolicy: Qt.TabFocus
                Accessible.role: Accessible.Button
                Accessible.name: text
                Accessible.description: bar.toolbarState.applyButton.help
                FocusRing {
                    shown: applyButton.visualFocus
                    targetRadius: applyButton.height / 2
                }
                // The help text shows while disabled too ("Nothing to apply yet"), so the pointer
                // is watched from the slot around the button, which stays enabled.
                ToolTip.visible: applyHover.hovered && bar.toolbarState.applyButton.help !== ""
                ToolTip.text: bar.toolbarState.applyButton.help
                ToolTip.delay: Theme.toolTipDelay
                onClicked: bar.appModel.applyController.openApplySheet()
                background: Rectangle {
                    radius: height / 2
                    color: applyButton.enabled ? (applyButton.down ? Qt.darker(Theme.accent, 1.15)
                                                                    : Theme.accent)
                                               : Theme.barDisabledFill
                }
                contentItem: Item {
                    RowLayout {
                        id: applyRow
                        anchors.centerIn: parent
                        spacing: Theme.spacingSmall
                        SymbolIcon {
                            name: "arrow.down.to.line"
                            size: 16
                            color: applyButton.enabled ? Theme.onAccent : Theme.barText
                            opacity: applyButton.enabled ? 1 : 0.5
                        }
                        Label {
                            text: applyButton.text
                            font.pixelSize: Theme.fontBody
                            font.weight: Font.DemiBold
                            color: applyButton.enabled ? Theme.onAccent : Theme.barText
                            opacity: applyButton.enabled ? 1 : 0.5
                        }
                    }
                }
            }
        }
    }
}
