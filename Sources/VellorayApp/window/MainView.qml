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
    // Reload's question over a draft with changes is up.
    property bool askingReload: false
    readonly property int panel: WindowRules.shownPanel(appModel.applyController.applySheetOpen,
                                                        appModel.agents.showingAgents,
                                                        askingReload)
    readonly property bool panelDismissible: WindowRules.panelDismissible(
        panel, appModel.applyController.applyStage === ApplyController.ApplyStage.Running)

    // Clicking outside the panel or Escape; a running apply stays.
    function dismissPanel() {
        if (!panelDismissible)
            return
        if (panel === WindowPanels.ApplyPanel)
            appModel.applyController.closeApplySheet()
        else if (panel === WindowPanels.AgentsPanel)
            appModel.agents.showingAgents = false
        else if (panel === WindowPanels.ReloadPanel)
            askingReload = false
    }

    // The search field being typed in, if any: Escape clears it before anything else closes.
    readonly property SearchField focusedSearch: Window.activeFocusItem instanceof SearchField
                                                 ? Window.activeFocusItem as SearchField : null

    // The window's one Escape: the topmost of the panel, a popover and the arrange chips.
    function closeTopmost() {
        switch (WindowRules.escapeTarget(panel, panelDismissible,
                                         focusedSearch !== null && focusedSearch.text !== "",
                                         sidebar.popoverOpen || appModel.canvas.openFolder !== "",
                                         appModel.editor.arrangeOpen)) {
        case WindowPanels.ClosePanel:
            dismissPanel()
            break
        case WindowPanels.ClearSearch:
            focusedSearch.clear()
            break
        case WindowPanels.ClosePopover:
            if (sidebar.popoverOpen)
                sidebar.closePopover()
            else
                appModel.canvas.openFolder = ""
            break
        case WindowPanels.CloseArrangeChips:
            appModel.editor.arrangeOpen = false
            break
        }
    }

    function focusSearch() { center.focusSearch() }

    // "Move to Shelf" from the keyboard or the Edit menu: not while a text field is edited.
    readonly property bool canMoveSelectionToShelf:
        !(Window.activeFocusItem instanceof TextInput) && appModel.canvas.selection.length > 0
        && panel === WindowPanels.NoPanel
    function moveSelectionToShelf() {
        if (canMoveSelectionToShelf)
            appModel.editor.move(appModel.canvas.selection, Addresses.shelf)
    }

    // Reading the device again: not while it is being read or written.
    readonly property bool canReload: appModel.session.selectedID !== ""
        && appModel.session.phase !== DeviceSession.Phase.Loading && panel === WindowPanels.NoPanel
    // Over a draft with changes, Reload first says what becomes of them.
    function reload() {
        if (!canReload)
            return
        if (appModel.session.phase === DeviceSession.Phase.Ready
                && WindowRules.reloadQuestion(appModel.editor.changeCount, appModel.session.isSample,
                                              appModel.session.isPad).title !== "")
            askingReload = true
        else
            appModel.reload()
    }
    function answerReload(reload) {
        askingReload = false
        if (reload)
            appModel.reload()
    }

    // The keyboard goes into a panel as it opens, so that Tab walks the panel's buttons first,
    // and comes back to the control it came from (Apply, say) once the panel closes.
    property Item keyboardBeforePanel: null
    function moveKeyboardForPanel() {
        if (panel !== WindowPanels.NoPanel) {
            if (keyboardBeforePanel === null && FocusOrder.keyboardOn(Window.activeFocusItem))
                keyboardBeforePanel = Window.activeFocusItem
            panelContent.forceActiveFocus()
        } else if (keyboardBeforePanel !== null) {
            keyboardBeforePanel.forceActiveFocus(Qt.TabFocusReason)
            keyboardBeforePanel = null
        }
    }

    function loadPanel() {
        if (panel === WindowPanels.ApplyPanel)
            panelContent.setSource("../apply/ApplyPanelView.qml", {appModel: appModel})
        else if (panel === WindowPanels.AgentsPanel)
            panelContent.setSource("../agents/AgentsSheetView.qml", {appModel: appModel})
        else if (panel === WindowPanels.ReloadPanel)
            panelContent.setSource("ReloadQuestionView.qml", {appModel: appModel, asking: true})
        // A closing panel stays on screen while it fades out; it goes once the layer is hidden.
    }

    // Return and Enter press the focused button, as Space does.
    ButtonKeys {
        window: main.Window.window
    }

    // One Escape for the whole window: it closes the topmost thing.
    Shortcut {
        sequence: "Escape"
        context: Qt.WindowShortcut
        onActivated: main.closeTopmost()
    }
    // Undo and redo wherever the focus is; redo answers to Ctrl+Y as well, as on Windows and in
    // many Linux programs.
    Shortcut {
        sequence: "Ctrl+Z"
        context: Qt.WindowShortcut
        enabled: main.appModel.editor.canUndo
        onActivated: main.appModel.editor.undo()
    }
    Shortcut {
        sequences: ["Ctrl+Shift+Z", "Ctrl+Y"]
        context: Qt.WindowShortcut
        enabled: main.appModel.editor.canRedo
        onActivated: main.appModel.editor.redo()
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
        enabled: main.canMoveSelectionToShelf
        onActivated: main.moveSelectionToShelf()
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.canvas
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: Theme.spacingLarge
        anchors.rightMargin: Theme.spacingLarge
        anchors.bottomMargin: Theme.spacingLarge
        anchors.topMargin: 22
        spacing: Theme.spacingLarge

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
                windowSettings: main.windowSettings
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
        opacity: main.panel !== WindowPanels.NoPanel ? 1 : 0
        onVisibleChanged: {
            if (!visible && main.panel === WindowPanels.NoPanel)
                panelContent.source = ""
        }
        Behavior on opacity { NumberAnimation { duration: Theme.springDuration / 2 } }

        Rectangle {
            objectName: "panelScrimFill"
            anchors.fill: parent
            color: Theme.scrim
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
            // Holding the keyboard itself as the panel opens, the panel is no Tab stop; Tab and
            // Shift+Tab go on from here into its controls.
            Keys.onTabPressed: panelContent.nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
            Keys.onBacktabPressed: panelContent.nextItemInFocusChain(false).forceActiveFocus(
                                       Qt.BacktabFocusReason)

            // Clicks on the panel itself stay there.
            MouseArea {
                anchors.fill: parent
                z: -1
            }
        }
        Connections {
            target: main
            function onPanelChanged() {
                main.loadPanel()
                main.moveKeyboardForPanel()
            }
            // The question goes down with the window's flag, whoever lowers it. (The panel is
            // whichever component is loaded; the linter sees only an Item.)
            function onAskingReloadChanged() {
                if (!main.askingReload && panelContent.item && panelContent.item.asking !== undefined) // qmllint disable type
                    panelContent.item.asking = false
            }
        }
        Connections {
            target: panelContent.item
            ignoreUnknownSignals: true
            function onAnswered(reload) { main.answerReload(reload) }
        }
        Component.onCompleted: main.loadPanel()
    }
}
