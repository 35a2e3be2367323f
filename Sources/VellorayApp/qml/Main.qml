import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velloray

ApplicationWindow {
    id: window

    required property AppModel appModel
    required property HelpLinks helpLinks
    required property Telemetry telemetry
    required property Updater updater
    required property WindowSettings windowSettings

    title: "Velloray"
    width: 1360
    height: 840
    minimumWidth: 960
    minimumHeight: 720
    visible: true
    color: Theme.canvas
    // Controls that the views do not draw themselves follow the theme through the palette.
    palette.window: Theme.canvas
    palette.windowText: Theme.ink
    palette.base: Theme.cardRaised
    palette.text: Theme.ink
    palette.button: Theme.cardRaised
    palette.buttonText: Theme.ink
    palette.highlight: Theme.accent
    palette.highlightedText: Theme.onAccent
    palette.mid: Theme.hairline
    palette.light: Theme.cardRaised
    palette.midlight: Theme.card
    palette.dark: Theme.inkSoft

    menuBar: MenuBar {
        Menu {
            title: qsTr("&Velloray")
            Action {
                text: "Share Anonymous Usage Statistics"
                checkable: true
                checked: window.telemetry.shareUsageStatistics
                onToggled: window.telemetry.shareUsageStatistics = checked
            }
            MenuItem {
                text: "Check for Updates…"
                visible: window.updater.isConfigured
                height: visible ? implicitHeight : 0
                enabled: window.updater.canCheck
                onTriggered: window.updater.checkForUpdates()
            }
            MenuSeparator {}
            Action {
                text: qsTr("Quit Velloray")
                shortcut: StandardKey.Quit
                onTriggered: {
                    if (window.appModel.requestQuit())
                        Qt.quit()
                }
            }
        }
        Menu {
            title: qsTr("&Edit")
            Action {
                text: "Undo"
                shortcut: "Ctrl+Z"
                enabled: window.appModel.canUndo
                onTriggered: window.appModel.undo()
            }
            Action {
                text: "Redo"
                shortcut: "Ctrl+Shift+Z"
                enabled: window.appModel.canRedo
                onTriggered: window.appModel.redo()
            }
        }
        Menu {
            title: qsTr("&Help")
            Action {
                text: "Velloray Website"
                onTriggered: window.helpLinks.openWebsite()
            }
            Action {
                text: "Privacy Policy"
                onTriggered: window.helpLinks.openPrivacyPolicy()
            }
            Action {
                text: "Contact Support"
                onTriggered: window.helpLinks.openContactSupport()
            }
        }
    }

    // Closing the window quits; while a write runs the person is asked first.
    onClosing: close => {
        close.accepted = window.appModel.requestQuit()
    }

    MainView {
        id: mainView
        anchors.fill: parent
        appModel: window.appModel
        windowSettings: window.windowSettings
    }

    QuitQuestion {
        anchors.fill: parent
        appModel: window.appModel
        onQuitConfirmed: Qt.quit()
    }
}
