import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Window
import Velloray

// The settings window: usage statistics and how the window looks.
Window {
    id: preferences

    required property Telemetry telemetry
    required property WindowSettings windowSettings

    function showWindow() {
        show()
        raise()
        requestActivate()
    }

    title: "Velloray Preferences"
    width: 460
    height: content.implicitHeight + 48
    minimumWidth: width
    maximumWidth: width
    minimumHeight: height
    maximumHeight: height
    flags: Qt.Dialog
    color: Theme.card

    Shortcut {
        sequence: "Escape"
        onActivated: preferences.close()
    }
    // Return and Enter flip the focused switch, as Space does.
    ButtonKeys {
        window: preferences
    }

    ColumnLayout {
        id: content
        x: 24
        y: 24
        width: preferences.width - 48
        spacing: Theme.spacingXLarge

        Label {
            text: "Preferences"
            font.pixelSize: Theme.fontTitle
            font.weight: Font.Bold
            color: Theme.ink
        }

        ToggleSwitch {
            id: shareSwitch
            objectName: "shareUsageStatistics"
            text: "Share Anonymous Usage Statistics"
            checked: preferences.telemetry.shareUsageStatistics
            onToggled: preferences.telemetry.shareUsageStatistics = checked
        }
        Label {
            text: "How often Velloray is opened and applied, and which device errors it meets: never names, apps or layouts."
            wrapMode: Text.Wrap
            font.pixelSize: Theme.fontFootnote
            color: Theme.inkSoft
            Layout.fillWidth: true
            Layout.leftMargin: shareSwitch.indicator.width + shareSwitch.spacing
        }

        RowLayout {
            spacing: Theme.spacingLarge
            Layout.topMargin: Theme.spacingTiny
            Label {
                text: "Appearance"
                font.pixelSize: Theme.fontBody
                color: Theme.ink
            }
            ComboBox {
                objectName: "appearance"
                textRole: "title"
                valueRole: "name"
                model: [
                    { name: "system", title: "Match System" },
                    { name: "light", title: "Light" },
                    { name: "dark", title: "Dark" }
                ]
                currentIndex: Math.max(0, indexOfValue(preferences.windowSettings.colorScheme))
                onActivated: preferences.windowSettings.colorScheme = currentValue
                Accessible.name: "Appearance"
                Layout.preferredWidth: 180
            }
        }

        RowLayout {
            Layout.topMargin: Theme.spacingMedium
            Item {
                Layout.fillWidth: true
            }
            PillButton {
                text: "Close"
                onClicked: preferences.close()
            }
        }
    }
}
