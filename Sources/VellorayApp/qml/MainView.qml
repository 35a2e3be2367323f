import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velloray

// The window's content: the sidebar, the centre card and the right panel side by side, and over
// them at most one in-window panel.
Item {
    id: main

    required property AppModel appModel
    required property WindowSettings windowSettings

    readonly property bool showsNames: WindowRules.sidebarShowsNames(width,
                                                                     windowSettings.sidebarExpanded)
    readonly property int panel: WindowRules.shownPanel(appModel.applyFlow.applySheetOpen,
                                                        appModel.agents.showingAgents)
    readonly property bool panelDismissible: WindowRules.panelDismissible(
        panel, appModel.applyFlow.applyStage === ApplyFlow.ApplyStage.Running)

    // Clicking outside the panel or Escape; a running apply stays.
    function dismissPanel() {
        if (!panelDismissible)
            return
        if (panel === WindowRules.ApplyPanel)
            appModel.applyFlow.closeApplySheet()
        else if (panel === WindowRules.AgentsPanel)
            appModel.agents.showingAgents = false
    }

    // The window's one Escape: the topmost of the panel, a popover and the arrange chips.
    function closeTopmost() {
        switch (WindowRules.escapeTarget(panel, panelDismissible,
                                         sidebar.popoverOpen || appModel.openFolder !== "",
                                         appModel.arrangeOpen)) {
        case WindowRules.ClosePanel:
            dismissPanel()
            break
        case WindowRules.ClosePopover:
            if (sidebar.popoverOpen)
                sidebar.closePopover()
            else
                appModel.openFolder = ""
            break
        case WindowRules.CloseArrangeChips:
            appModel.arrangeOpen = false
            break
        }
    }

    function focusSearch() { center.focusSearch() }

    function loadPanel() {
        if (panel === WindowRules.ApplyPanel)
            panelContent.setSource("ApplyPanelView.qml", {appModel: appModel})
        else if (panel === WindowRules.AgentsPanel)
            panelContent.setSource("AgentsSheetView.qml", {appModel: appModel})
        else
            panelContent.source = ""
    }

    // One Escape for the whole window: it closes the topmost thing.
    Shortcut {
        sequence: "Escape"
        context: Qt.WindowShortcut
        onActivated: main.closeTopmost()
    }
    Shortcut {
        sequence: StandardKey.Find
        context: Qt.WindowShortcut
        onActivated: main.focusSearch()
    }
    // Delete and Backspace move the selection to the Shelf, as "Move to Shelf" does, unless a
    // text field is being edited.
    Shortcut {
        sequences: [StandardKey.Delete, "Backspace"]
        context: Qt.WindowShortcut
        enabled: !(main.Window.activeFocusItem instanceof TextInput)
                 && main.appModel.selection.length > 0 && main.panel === WindowRules.NoPanel
        onActivated: main.appModel.move(main.appModel.selection, "shelf")
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.canvas
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 10
        anchors.rightMargin: 10
        anchors.bottomMargin: 10
        anchors.topMargin: 22
        spacing: 10

        SidebarView {
            id: sidebar
            objectName: "sidebar"
            appModel: main.appModel
            showsNames: main.showsNames
            onToggleRequested: main.windowSettings.sidebarExpanded = !main.showsNames
            Layout.fillHeight: true
            Layout.preferredWidth: main.showsNames ? WindowRules.sidebarExpandedWidth
                                                   : WindowRules.sidebarCollapsedWidth
            Behavior on Layout.preferredWidth {
                NumberAnimation { duration: Theme.springDuration; easing.type: Easing.OutCubic }
            }
        }

        Rectangle {
            objectName: "centerCard"
            color: Theme.card
            radius: 22
            clip: true
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumWidth: WindowRules.centerMinimumWidth

            CenterView {
                id: center
                anchors.fill: parent
                appModel: main.appModel
            }
        }

        RightPanelView {
            objectName: "rightPanel"
            appModel: main.appModel
            Layout.fillHeight: true
            Layout.preferredWidth: WindowRules.rightPanelWidth
        }
    }

    // The in-window panel: the apply sheet before the agents sheet.
    Item {
        id: panelLayer
        objectName: "panelLayer"
        anchors.fill: parent
        visible: opacity > 0
        opacity: main.panel !== WindowRules.NoPanel ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: Theme.springDuration / 2 } }

        Rectangle {
            anchors.fill: parent
            color: Qt.rgba(0, 0, 0, Theme.dark ? 0.45 : 0.25)
        }
        MouseArea {
            objectName: "panelScrim"
            anchors.fill: parent
            hoverEnabled: true
            acceptedButtons: Qt.AllButtons
            onClicked: main.dismissPanel()
            onWheel: wheel => wheel.accepted = true
        }
        // The panels' own views, by file, with the model handed over as they are created.
        Loader {
            id: panelContent
            objectName: "panelContent"
            anchors.centerIn: parent
            // Clicks on the panel itself stay there.
            MouseArea {
                anchors.fill: parent
                z: -1
            }
        }
        Connections {
            target: main
            function onPanelChanged() { main.loadPanel() }
        }
        Component.onCompleted: main.loadPanel()
    }
}
