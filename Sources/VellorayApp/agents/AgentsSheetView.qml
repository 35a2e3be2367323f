import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velloray

// The agents sheet: agent access on or off, and what an agent needs to start (one sentence to
// paste, or the MCP set-ups). Its own state starts afresh each time the sheet opens.
InWindowPanel {
    id: panel

    required property AppModel appModel
    // The sheet's content is an inline component, which the linter sees only as an Item.
    readonly property AgentsSheetState sheetState: loader.item ? loader.item.sheetState : null // qmllint disable type

    shown: appModel.agents.showingAgents
    dismissible: true
    cardWidth: 560
    onDismissRequested: panel.appModel.agents.showingAgents = false

    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: panel.shown
        onActivated: panel.appModel.agents.showingAgents = false
    }

    Loader {
        id: loader
        active: panel.shown
        x: 24
        width: panel.cardWidth - 48
        sourceComponent: sheetContent
    }

    Component {
        id: sheetContent

        ColumnLayout {
            id: content

            readonly property AgentsSheetState sheetState: agentsState
            // Items 3 to 6 are dimmed while access is off, yet stay usable.
            readonly property real accessOpacity: panel.appModel.agents.agentAccess ? 1 : 0.4

            AgentsSheetState {
                id: agentsState
            }

            spacing: 14

            Item { Layout.preferredHeight: 10 }

            // 1. Title and access switch.
            RowLayout {
                Layout.fillWidth: true
                Text {
                    text: "Let an AI agent tidy up"
                    font.pixelSize: 24
                    font.bold: true
                    color: Theme.ink
                    Layout.fillWidth: true
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                ToggleSwitch {
                    objectName: "accessSwitch"
                    checked: panel.appModel.agents.agentAccess
                    onToggled: panel.appModel.agents.agentAccess = checked
                    Accessible.name: "Agent access"
                }
            }

            // 2.
            Text {
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                text: "Copy one sentence into Claude Code, Codex or Cursor. Nothing to install: the agent runs Velloray's command, changes the draft you see here, and you decide whether to Apply."
                font.pixelSize: Theme.fontBody
                color: Theme.inkSoft
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }

            // 3. Presets.
            Flow {
                Layout.fillWidth: true
                spacing: Theme.spacingSmall
                opacity: content.accessOpacity
                Repeater {
                    model: agentsState.presets
                    PanelButton {
                        required property var modelData
                        required property int index
                        readonly property bool selected: agentsState.selectedPreset === index
                        objectName: "preset" + index
                        text: modelData.label
                        fontSize: 11
                        semibold: true
                        implicitHeight: 24
                        accent: selected
                        checkable: false
                        Accessible.checkable: true
                        Accessible.checked: selected
                        onClicked: agentsState.choosePreset(index)
                    }
                }
            }

            // 4. The task.
            RowLayout {
                Layout.fillWidth: true
                spacing: Theme.spacingLarge
                opacity: content.accessOpacity
                Text {
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    text: "Ask it to"
                    font.pixelSize: Theme.fontFootnote
                    font.weight: Font.DemiBold
                    color: Theme.ink
                }
                TextField {
                    objectName: "taskField"
                    Layout.fillWidth: true
                    text: agentsState.task
                    placeholderText: "tidy up my home screen"
                    font.pixelSize: Theme.fontFootnote
                    color: Theme.ink
                    onTextEdited: agentsState.task = text
                    Accessible.name: placeholderText
                }
            }

            // 5. The sentence.
            RowLayout {
                Layout.fillWidth: true
                spacing: Theme.spacingLarge
                opacity: content.accessOpacity
                Rectangle {
                    Layout.fillWidth: true
                    implicitHeight: sentenceText.implicitHeight + 16
                    radius: 8
                    color: Theme.cardRaised
                    TextEdit {
                        id: sentenceText
                        objectName: "sentence"
                        x: 8
                        y: 8
                        width: parent.width - 16
                        text: agentsState.sentence
                        readOnly: true
                        selectByMouse: true
                        wrapMode: TextEdit.Wrap
                        font.family: "monospace"
                        font.pixelSize: Theme.fontFootnote
                        color: Theme.ink
                        selectionColor: Theme.accent
                        selectedTextColor: Theme.onAccent
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }
                CopyButton {
                    objectName: "copySentence"
                    property string demoAnchor: "agents.copySentence"
                    sheetState: agentsState
                    copyID: "sentence"
                    copyText: agentsState.sentence
                    what: "sentence"
                    prominent: true
                    Layout.alignment: Qt.AlignTop
                }
            }

            // 6. MCP set-ups.
            ColumnLayout {
                Layout.fillWidth: true
                spacing: Theme.spacingMedium
                opacity: content.accessOpacity
                AbstractButton {
                    id: disclosure
                    objectName: "mcpDisclosure"
                    Layout.fillWidth: true
                    text: "Using the Claude app, or want it set up for good? Add Velloray as an MCP server"
                    checkable: true
                    checked: agentsState.showingMCP
                    onToggled: agentsState.showingMCP = checked
                    HoverHandler {
                        cursorShape: Qt.PointingHandCursor
                    }
                    Accessible.role: Accessible.Button
                    Accessible.name: text
                    implicitHeight: disclosureRow.implicitHeight
                    contentItem: RowLayout {
                        id: disclosureRow
                        spacing: Theme.spacingSmall
                        SymbolIcon {
                            name: agentsState.showingMCP ? "chevron.down" : "chevron.right"
                            size: 14
                            color: Theme.inkSoft
                            Layout.alignment: Qt.AlignTop
                        }
                        Text {
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                            text: disclosure.text
                            font.pixelSize: Theme.fontFootnote
                            font.weight: Font.DemiBold
                            color: Theme.ink
                            wrapMode: Text.Wrap
                            Layout.fillWidth: true
                        }
                    }
                    background: Item {}
                }
                Repeater {
                    model: agentsState.showingMCP ? agentsState.setups : []
                    ColumnLayout {
                        required property var modelData
                        required property int index
                        Layout.fillWidth: true
                        Layout.leftMargin: 20
                        spacing: Theme.spacingTiny
                        RowLayout {
                            Layout.fillWidth: true
                            Text {
                                Accessible.role: Accessible.StaticText
                                Accessible.name: text
                                text: modelData.name
                                font.pixelSize: Theme.fontFootnote
                                font.weight: Font.DemiBold
                                color: Theme.ink
                            }
                            Text {
                                Accessible.role: Accessible.StaticText
                                Accessible.name: text
                                text: modelData.hint
                                font.pixelSize: Theme.fontCaption
                                color: Theme.inkSoft
                                Layout.fillWidth: true
                                elide: Text.ElideRight
                            }
                            CopyButton {
                                objectName: "copySetup" + index
                                sheetState: agentsState
                                copyID: modelData.name
                                copyText: modelData.text
                                what: modelData.name
                            }
                        }
                        Rectangle {
                            Layout.fillWidth: true
                            implicitHeight: setupText.implicitHeight + 12
                            radius: 6
                            color: Theme.cardRaised
                            TextEdit {
                                id: setupText
                                x: 6
                                y: 6
                                width: parent.width - 12
                                text: modelData.text
                                readOnly: true
                                selectByMouse: true
                                wrapMode: TextEdit.WrapAnywhere
                                font.family: "monospace"
                                font.pixelSize: Theme.fontCaption
                                color: Theme.ink
                                Accessible.role: Accessible.StaticText
                                Accessible.name: text
                            }
                        }
                    }
                }
            }

            // 7. Notes.
            ColumnLayout {
                Layout.fillWidth: true
                spacing: Theme.spacingMedium
                PanelNoteRow {
                    Layout.fillWidth: true
                    symbol: "hand.raised"
                    text: "Agents can read the draft and replace it. They can't write to your device, and every change they make can be undone."
                }
                PanelNoteRow {
                    Layout.fillWidth: true
                    symbol: "eye"
                    text: "Velloray sends nothing anywhere. Your agent, though, will see your app names and layout, and passes them to its AI provider."
                }
                PanelNoteRow {
                    Layout.fillWidth: true
                    symbol: "macwindow"
                    text: "Keep Velloray open with a device connected while the agent works."
                }
            }

            // 8. Footer.
            RowLayout {
                Layout.fillWidth: true
                Text {
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    objectName: "lastProposal"
                    text: agentsState.lastProposal(panel.appModel.agents.lastAgentProposal)
                    visible: text !== ""
                    font.pixelSize: Theme.fontFootnote
                    color: Theme.inkSoft
                }
                Item { Layout.fillWidth: true }
                PanelButton {
                    objectName: "agentsDone"
                    text: "Done"
                    accent: true
                    onClicked: panel.appModel.agents.showingAgents = false
                }
            }

            Item { Layout.preferredHeight: 10 }
        }
    }
}
