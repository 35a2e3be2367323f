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
    // The content keeps its 960 × 720 below the menu bar.
    minimumHeight: 720 + (menuBar ? menuBar.implicitHeight : 0)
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
            MenuItem {
                text: "About Velloray"
                onTriggered: aboutWindow.showWindow()
            }
            KeyedMenuItem {
                text: "Preferences…"
                keys: "Ctrl+,"
                onTriggered: preferencesWindow.showWindow()
            }
            MenuItem {
                text: "Check for Updates…"
                visible: window.updater.isConfigured
                height: visible ? implicitHeight : 0
                enabled: window.updater.canCheck
                onTriggered: window.updater.checkForUpdates()
            }
            MenuSeparator {}
            KeyedMenuItem {
                text: qsTr("Quit Velloray")
                keys: "Ctrl+Q"
                onTriggered: window.quitWhenAllowed()
            }
        }
        Menu {
            title: qsTr("&Edit")
            KeyedMenuItem {
                text: "Undo"
                keys: "Ctrl+Z"
                enabled: window.appModel.editor.canUndo
                onTriggered: window.appModel.editor.undo()
            }
            KeyedMenuItem {
                text: "Redo"
                keys: "Ctrl+Shift+Z"
                enabled: window.appModel.editor.canRedo
                onTriggered: window.appModel.editor.redo()
            }
            MenuSeparator {}
            KeyedMenuItem {
                text: "Find on Pages"
                keys: "Ctrl+F"
                enabled: window.appModel.session.phase === DeviceSession.Phase.Ready
                onTriggered: mainView.focusSearch()
            }
            KeyedMenuItem {
                text: "Move to Shelf"
                keys: "Delete"
                enabled: mainView.canMoveSelectionToShelf
                onTriggered: mainView.moveSelectionToShelf()
            }
        }
        Menu {
            title: qsTr("&View")
            MenuItem {
                text: "Show Sidebar Names"
                checkable: true
                checked: window.windowSettings.sidebarExpanded
                onTriggered: window.windowSettings.sidebarExpanded = checked
            }
            Menu {
                title: "Appearance"
                Repeater {
                    model: [
                        { name: "system", title: "Match System" },
                        { name: "light", title: "Light" },
                        { name: "dark", title: "Dark" }
                    ]
                    MenuItem {
                        required property var modelData
                        text: modelData.title
                        checkable: true
                        checked: window.windowSettings.colorScheme === modelData.name
                        onTriggered: window.windowSettings.colorScheme = modelData.name
                    }
                }
            }
            MenuSeparator {}
            KeyedMenuItem {
                text: "Reload from Device"
                keys: "Ctrl+R"
                enabled: mainView.canReload
                onTriggered: mainView.reload()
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

    // Quit from the menu or its key; while a write runs the person is asked first.
    function quitWhenAllowed() {
        if (window.appModel.requestQuit())
            Qt.quit()
    }

    // The menus' keys, valid wherever the focus is in the window.
    Shortcut {
        sequence: StandardKey.Quit
        context: Qt.ApplicationShortcut
        onActivated: window.quitWhenAllowed()
    }
    Shortcut {
        sequences: ["Ctrl+R", "F5"]
        enabled: mainView.canReload
        onActivated: mainView.reload()
    }
    Shortcut {
        sequence: "Ctrl+,"
        onActivated: preferencesWindow.showWindow()
    }

    AboutWindow {
        id: aboutWindow
        transientParent: window
    }
    PreferencesWindow {
        id: preferencesWindow
        transientParent: window
        telemetry: window.telemetry
        windowSettings: window.windowSettings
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
