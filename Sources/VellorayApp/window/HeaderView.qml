import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velloray

// Above the canvas: which device, how many pages on what grid, the icon fetch, the search and
// whether anything may be written.
RowLayout {
    id: header

    required property AppModel appModel

    function focusSearch() {
        // As from the keyboard: the field shows its focus ring.
        search.forceActiveFocus(Qt.ShortcutFocusReason)
        search.selectAll()
    }

    spacing: Theme.spacingLarge

    // The name gives way first when the window is narrow.
    Label {
        text: header.appModel.session.deviceName
        font.pixelSize: Theme.fontTitle
        font.weight: Font.Bold
        color: Theme.ink
        elide: Text.ElideRight
        Layout.fillWidth: true
        Layout.minimumWidth: Math.min(implicitWidth, 170)
        Layout.maximumWidth: Math.min(implicitWidth, 260)
    }
    Label {
        readonly property string system: WindowRules.headerSystemText(
            header.appModel.session.isSample, header.appModel.session.isPad, header.appModel.session.productVersion)
        visible: system !== ""
        text: system
        font.pixelSize: Theme.fontFootnote
        color: Theme.inkSoft
    }
    Label {
        text: WindowRules.pagesText(header.appModel.editor.pageCount)
        font.pixelSize: Theme.fontFootnote
        color: Theme.inkSoft
    }
    Label {
        text: WindowRules.gridText(header.appModel.session.gridColumns, header.appModel.session.gridRows)
        font.pixelSize: Theme.fontFootnote
        color: Theme.inkSoft
    }
    RowLayout {
        visible: header.appModel.iconStore.iconsLoading
        spacing: 5
        ProgressSpinner {
            running: parent.visible
            size: 14
        }
        Label {
            // Only the indicator stays when the header is short of room.
            visible: header.width > 700
            text: WindowRules.fetchingIconsText(header.appModel.iconStore.iconsFetched,
                                                header.appModel.iconStore.iconsToFetch)
            font.pixelSize: Theme.fontFootnote
            color: Theme.inkSoft
        }
    }
    Item {
        Layout.fillWidth: true
    }
    Rectangle {
        objectName: "readOnlyBadge"
        visible: !header.appModel.applyController.canWrite
        implicitWidth: badge.implicitWidth + 16
        implicitHeight: 24
        radius: 12
        color: Theme.badgeFill
        Accessible.role: Accessible.StaticText
        Accessible.name: "Read-only"
        ToolTip.visible: badgeHover.hovered && header.appModel.applyController.readOnlyReason !== ""
        ToolTip.text: header.appModel.applyController.readOnlyReason
        ToolTip.delay: Theme.toolTipDelay
        HoverHandler {
            id: badgeHover
        }
        RowLayout {
            id: badge
            anchors.centerIn: parent
            spacing: Theme.spacingTiny
            SymbolIcon {
                name: "eye"
                size: 14
                color: Theme.inkSoft
            }
            Label {
                text: "Read-only"
                font.pixelSize: Theme.fontCaption
                font.weight: Font.DemiBold
                color: Theme.inkSoft
            }
        }
    }
    SearchField {
        id: search
        objectName: "pageSearch"
        placeholderText: "Find on pages"
        query: header.appModel.editor.search
        onEdited: text => header.appModel.editor.search = text
        Layout.fillWidth: true
        Layout.preferredWidth: 200
        Layout.maximumWidth: 220
        Layout.minimumWidth: 110
    }
}
