import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velloray

// The apply sheet in its in-window panel, for every stage: confirm (a draft or a restore),
// running, done and failed. The texts and rules come from the panel's state; this view lays
// them out and calls back. A plain Text joins the accessibility tree only with a role of its
// own, so every text here carries one: the reason for a failure is what a screen reader needs most.
InWindowPanel {
    id: panel

    required property AppModel appModel
    readonly property alias panelState: state

    shown: state.stage !== ApplyController.ApplyStage.None
    dismissible: state.dismissible
    cardWidth: state.panelWidth
    onDismissRequested: state.dismiss()

    ApplyPanelState {
        id: state
        appModel: panel.appModel
    }

    // Return runs the stage's default button.
    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: panel.shown
        onActivated: {
            if (state.stage === ApplyController.ApplyStage.Confirm)
                state.confirm()
            else if (state.offersReadAgain)
                state.readAgain()
            else if (state.stage === ApplyController.ApplyStage.Done || state.stage === ApplyController.ApplyStage.Failed)
                state.dismiss()
        }
    }

    ColumnLayout {
        id: stack
        x: 24
        y: 24
        width: panel.cardWidth - 48
        spacing: 14

        // --- confirm, draft ---
        RowLayout {
            visible: state.stage === ApplyController.ApplyStage.Confirm && !state.restoring
            Layout.fillWidth: true
            spacing: Theme.spacingXLarge
            Text {
                id: titleText
                text: state.title
                font.pixelSize: 24
                font.bold: true
                color: Theme.ink
                elide: Text.ElideRight
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignBaseline
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Text {
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                objectName: "summary"
                text: state.summary
                font.pixelSize: Theme.fontBody
                color: Theme.inkSoft
                Layout.alignment: Qt.AlignBaseline
            }
        }
        BeforeAfterView {
            visible: state.stage === ApplyController.ApplyStage.Confirm && !state.restoring
            appModel: panel.appModel
            panelState: state
            Layout.fillWidth: true
        }
        MoveList {
            visible: state.stage === ApplyController.ApplyStage.Confirm && !state.restoring && state.hasMoves
            panelState: state
            Layout.fillWidth: true
        }

        // --- confirm, restore ---
        Text {
            visible: state.stage === ApplyController.ApplyStage.Confirm && state.restoring
            text: "Restore this backup?"
            font.pixelSize: 24
            font.bold: true
            font.letterSpacing: -0.5
            color: Theme.ink
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Text {
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            visible: state.stage === ApplyController.ApplyStage.Confirm && state.restoring
            text: state.restoreDescription
            font.pixelSize: Theme.fontBody
            color: Theme.inkSoft
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        PanelNoteRow {
            objectName: "notInstalledNote"
            visible: state.stage === ApplyController.ApplyStage.Confirm && state.notInstalledNote.length > 0
            symbol: "exclamationmark.triangle.fill"
            text: state.notInstalledNote
            Layout.fillWidth: true
        }

        // --- confirm, both ---
        ColumnLayout {
            visible: state.stage === ApplyController.ApplyStage.Confirm
            spacing: Theme.spacingMedium
            Layout.fillWidth: true
            Repeater {
                model: state.safetyNotes
                PanelNoteRow {
                    required property var modelData
                    symbol: modelData.symbol
                    text: modelData.text
                    Layout.fillWidth: true
                }
            }
        }
        Rectangle {
            objectName: "issuesBox"
            visible: state.stage === ApplyController.ApplyStage.Confirm && !state.restoring && state.issues.length > 0
            Layout.fillWidth: true
            implicitHeight: issuesColumn.implicitHeight + 24
            radius: 10
            color: Theme.accent
            Column {
                id: issuesColumn
                x: 12
                y: 12
                width: parent.width - 24
                spacing: 2
                Text {
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    text: "Fix these first"
                    font.pixelSize: Theme.fontFootnote
                    font.bold: true
                    color: Theme.onAccent
                }
                Repeater {
                    model: state.issues
                    Text {
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        required property string modelData
                        width: issuesColumn.width
                        text: modelData
                        font.pixelSize: Theme.fontFootnote
                        color: Theme.onAccent
                        wrapMode: Text.Wrap
                    }
                }
            }
        }
        PanelNoteRow {
            visible: state.stage === ApplyController.ApplyStage.Confirm && !state.restoring && state.isSample
            symbol: "sparkles"
            symbolColor: Theme.accent
            text: "This is the sample, so nothing is written anywhere. On your own iPhone or iPad these steps really happen."
            Layout.fillWidth: true
        }
        RowLayout {
            visible: state.stage === ApplyController.ApplyStage.Confirm
            Layout.fillWidth: true
            Layout.topMargin: 2
            PanelButton {
                property string demoAnchor: "applyPanel.cancel"
                objectName: "cancelButton"
                text: "Cancel"
                onClicked: state.dismiss()
            }
            Item { Layout.fillWidth: true }
            PanelButton {
                property string demoAnchor: "applyPanel.confirm"
                objectName: "primaryButton"
                text: state.primaryLabel
                accent: true
                enabled: state.primaryEnabled
                onClicked: state.confirm()
            }
        }

        // --- running ---
        Text {
            visible: state.stage === ApplyController.ApplyStage.Running
            text: state.runningTitle
            font.pixelSize: 22
            font.bold: true
            color: Theme.ink
            elide: Text.ElideRight
            Layout.fillWidth: true
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        ColumnLayout {
            visible: state.stage === ApplyController.ApplyStage.Running
            spacing: Theme.spacingMedium
            Repeater {
                model: state.steps
                RowLayout {
                    required property var modelData
                    spacing: Theme.spacingLarge
                    Item {
                        Layout.preferredWidth: 20
                        Layout.preferredHeight: 20
                        SymbolIcon {
                            anchors.centerIn: parent
                            visible: modelData.look !== "current"
                            name: modelData.look === "done" ? "checkmark.circle.fill" : "circle"
                            size: 18
                            color: modelData.look === "done" ? Theme.accent : Theme.hairline
                        }
                        ProgressSpinner {
                            anchors.centerIn: parent
                            visible: modelData.look === "current"
                            running: visible && panel.visible
                            size: 16
                            color: Theme.ink
                        }
                    }
                    Text {
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        text: modelData.title
                        font.pixelSize: Theme.fontBody
                        font.weight: modelData.look === "current" ? Font.DemiBold : Font.Normal
                        color: modelData.look === "later" ? Theme.inkSoft : Theme.ink
                    }
                }
            }
        }
        Text {
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            visible: state.stage === ApplyController.ApplyStage.Running
            text: state.dontUnplug
            font.pixelSize: Theme.fontFootnote
            color: Theme.inkSoft
        }

        // --- done ---
        SymbolIcon {
            visible: state.stage === ApplyController.ApplyStage.Done
            name: state.matches ? "checkmark.seal.fill" : "exclamationmark.triangle.fill"
            size: 40
            color: state.matches ? Theme.success : Theme.accent
        }
        Text {
            visible: state.stage === ApplyController.ApplyStage.Done
            text: state.doneTitle
            font.pixelSize: 22
            font.bold: true
            color: Theme.ink
            wrapMode: Text.Wrap
            Layout.fillWidth: true
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Text {
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            visible: state.stage === ApplyController.ApplyStage.Done
            text: state.doneExplanation
            font.pixelSize: Theme.fontBody
            color: Theme.inkSoft
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        RowLayout {
            visible: state.stage === ApplyController.ApplyStage.Done
            Layout.fillWidth: true
            Item { Layout.fillWidth: true }
            PanelButton {
                objectName: "restoreBackupButton"
                visible: state.offersRestore
                text: "Restore the backup"
                semibold: true
                onClicked: state.restoreBackup()
            }
            PanelButton {
                objectName: "doneButton"
                text: "Done"
                accent: true
                onClicked: state.dismiss()
            }
        }

        // --- failed ---
        SymbolIcon {
            visible: state.stage === ApplyController.ApplyStage.Failed
            name: "xmark.octagon.fill"
            size: 40
            color: Theme.danger
        }
        Text {
            visible: state.stage === ApplyController.ApplyStage.Failed
            text: state.failedTitle
            wrapMode: Text.Wrap
            Layout.fillWidth: true
            font.pixelSize: 22
            font.bold: true
            color: Theme.ink
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Text {
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            visible: state.stage === ApplyController.ApplyStage.Failed
            text: state.failureMessage
            font.pixelSize: Theme.fontBody
            color: Theme.inkSoft
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        Text {
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            visible: state.stage === ApplyController.ApplyStage.Failed
            text: state.failedNote
            font.pixelSize: Theme.fontFootnote
            color: Theme.ink
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        RowLayout {
            visible: state.stage === ApplyController.ApplyStage.Failed
            Layout.fillWidth: true
            Item { Layout.fillWidth: true }
            PanelButton {
                objectName: "closeButton"
                text: "Close"
                accent: !state.offersReadAgain
                onClicked: state.dismiss()
            }
            PanelButton {
                objectName: "readAgainButton"
                visible: state.offersReadAgain
                text: "Read it again"
                accent: true
                onClicked: state.readAgain()
            }
        }
        Item {
            Layout.preferredHeight: 10
        }
    }
}
