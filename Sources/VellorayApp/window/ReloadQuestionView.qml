import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velloray

// Asked before Reload reads the device (or the sample) again over a draft with changes: what
// becomes of them, then Cancel or the reload itself.
InWindowPanel {
    id: panel

    required property AppModel appModel
    // Whether the question is up; the window sets it and hears the answer.
    property bool asking: false
    // Fixed while the panel is up, so its text does not change under the person's eyes.
    property reloadQuestion question

    signal answered(bool reload)

    shown: asking
    dismissible: true
    cardWidth: 460
    onDismissRequested: panel.answered(false)
    function takeQuestion() {
        if (asking)
            question = WindowRules.reloadQuestion(appModel.editor.changeCount, appModel.session.isSample,
                                                  appModel.session.isPad)
    }
    onAskingChanged: takeQuestion()
    Component.onCompleted: takeQuestion()

    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: panel.shown
        onActivated: panel.answered(true)
    }

    ColumnLayout {
        x: 24
        y: 24
        width: panel.cardWidth - 48
        spacing: Theme.spacingXLarge

        Text {
            text: panel.question.title
            font.pixelSize: 22
            font.bold: true
            color: Theme.ink
            wrapMode: Text.Wrap
            Layout.fillWidth: true
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Text {
            text: panel.question.text
            font.pixelSize: Theme.fontBody
            color: Theme.inkSoft
            wrapMode: Text.Wrap
            Layout.fillWidth: true
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 2
            Layout.bottomMargin: 24
            PanelButton {
                objectName: "reloadCancel"
                text: "Cancel"
                onClicked: panel.answered(false)
            }
            Item { Layout.fillWidth: true }
            PanelButton {
                objectName: "reloadConfirm"
                text: panel.question.confirmTitle || "Reload"
                accent: true
                onClicked: panel.answered(true)
            }
        }
    }
}
