import QtQuick
import Velloray

// The two in-window panels on their own, each with its scrim: the agents sheet, and above it the
// apply sheet. The main window hosts them itself (MainView); this host serves the view tests
// and anything else that shows the panels without the window, with Escape closing the topmost.
Item {
    id: host

    required property AppModel appModel
    readonly property alias applyPanel: applyPanel
    readonly property alias agentsSheet: agentsSheet
    // Whether a panel is up, so the window's Escape handler can ask this first.
    readonly property bool anyShown: applyPanel.shown || agentsSheet.shown

    // Escape: the topmost panel's dismiss rule decides (a running apply stays). Returns whether
    // a panel was up, so the key goes no further.
    function closeTopmost() {
        if (applyPanel.shown) {
            applyPanel.dismiss()
            return true
        }
        if (agentsSheet.shown) {
            agentsSheet.dismiss()
            return true
        }
        return false
    }

    Shortcut {
        sequence: "Escape"
        enabled: host.anyShown
        onActivated: host.closeTopmost()
    }

    AgentsSheetView {
        id: agentsSheet
        anchors.fill: parent
        appModel: host.appModel
    }

    ApplyPanelView {
        id: applyPanel
        anchors.fill: parent
        appModel: host.appModel
    }
}
