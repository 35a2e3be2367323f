import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Window
import Velloray

// About Velloray: what it is, which version, and where it keeps its files.
Window {
    id: about

    function showWindow() {
        show()
        raise()
        requestActivate()
    }

    title: "About Velloray"
    width: 440
    height: content.implicitHeight + 48
    minimumWidth: width
    maximumWidth: width
    minimumHeight: height
    maximumHeight: height
    flags: Qt.Dialog
    modality: Qt.NonModal
    color: Theme.card

    Shortcut {
        sequences: ["Escape", "Return", "Enter"]
        onActivated: about.close()
    }

    ColumnLayout {
        id: content
        x: 24
        y: 24
        width: about.width - 48
        spacing: Theme.spacingLarge

        RowLayout {
            spacing: Theme.spacingXLarge
            LogoMark {}
            ColumnLayout {
                spacing: 2
                Label {
                    text: AboutInfo.name
                    font.pixelSize: Theme.fontTitle
                    font.weight: Font.Bold
                    color: Theme.ink
                }
                Label {
                    objectName: "aboutVersion"
                    text: AboutInfo.version
                    font.pixelSize: Theme.fontFootnote
                    color: Theme.inkSoft
                }
            }
        }
        Label {
            text: AboutInfo.summary
            wrapMode: Text.Wrap
            font.pixelSize: Theme.fontBody
            color: Theme.ink
            Layout.fillWidth: true
        }
        Label {
            text: "Drafts, backups and icons are kept in"
            font.pixelSize: Theme.fontFootnote
            color: Theme.inkSoft
            Layout.topMargin: Theme.spacingSmall
        }
        TextEdit {
            objectName: "aboutDataFolder"
            text: AboutInfo.dataFolder
            readOnly: true
            selectByMouse: true
            wrapMode: Text.WrapAnywhere
            font.pixelSize: Theme.fontFootnote
            font.family: "monospace"
            color: Theme.ink
            selectionColor: Theme.accent
            selectedTextColor: Theme.onAccent
            Layout.fillWidth: true
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        RowLayout {
            Layout.topMargin: Theme.spacingMedium
            spacing: Theme.spacingMedium
            PillButton {
                text: "Show in Files"
                prominent: false
                onClicked: AboutInfo.openDataFolder()
            }
            Item {
                Layout.fillWidth: true
            }
            PillButton {
                text: "Close"
                onClicked: about.close()
            }
        }
    }
}
