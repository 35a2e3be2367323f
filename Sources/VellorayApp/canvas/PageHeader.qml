import QtQuick
import QtQuick.Controls
import Velloray

// Above each page: its number, how full it is, and the page menu.
Item {
    id: header

    required property AppModel appModel
    required property int index
    required property PageCanvas canvas
    property int itemCount: 0

    implicitHeight: 22

    Row {
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        spacing: Theme.spacingSmall
        Text {
            id: title
            text: "Page " + (header.index + 1)
            color: Theme.ink
            font.pixelSize: Theme.fontCaption
            font.bold: true
        }
        // Cut short on a zoomed-out page rather than run under the menu button.
        Text {
            width: Math.max(0, Math.min(implicitWidth,
                                        header.width - menuButton.width - title.width - Theme.spacingSmall * 2))
            elide: Text.ElideRight
            text: header.canvas.status
            color: header.canvas.tooFull ? Theme.warning : Theme.inkSoft
            font.pixelSize: Theme.fontCaption
            font.bold: header.canvas.tooFull
        }
    }

    ToolButton {
        id: menuButton
        objectName: "pageMenuButton"
        // Only a symbol shows: the tooltip says what it opens, as the accessible name does.
        readonly property string help: "Page " + (header.index + 1) + " options"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: 26
        height: 22
        padding: 0
        // The canvas is a single stop of the window's Tab order, so its buttons take none.
        focusPolicy: Qt.NoFocus
        contentItem: SymbolGlyph {
            symbol: "ellipsis"
            size: 16
            color: Theme.inkSoft
        }
        hoverEnabled: true
        Accessible.role: Accessible.ButtonMenu
        Accessible.name: menuButton.help
        ToolTip.visible: hovered
        ToolTip.text: menuButton.help
        ToolTip.delay: Theme.toolTipDelay
        HoverHandler {
            cursorShape: Qt.PointingHandCursor
        }
        onClicked: (pageMenuComponent.createObject(header) as Menu).popup(menuButton, 0, menuButton.height)
    }

    // Made when asked for and gone once closed, like the items' context menus: a menu kept by
    // every page would cost the window's start more than the page's header itself.
    Component {
        id: pageMenuComponent
        Menu {
            onClosed: destroy()
            MenuItem {
                text: "Add Page Before"
                onTriggered: header.appModel.editor.addPage(header.index)
            }
            MenuItem {
                text: "Add Page After"
                onTriggered: header.appModel.editor.addPage(header.index + 1)
            }
            MenuItem {
                text: "Move Left"
                enabled: header.index > 0
                onTriggered: header.appModel.editor.movePage(header.index, header.index - 1)
            }
            MenuItem {
                text: "Move Right"
                enabled: header.index < header.appModel.editor.pageCount - 1
                onTriggered: header.appModel.editor.movePage(header.index, header.index + 1)
            }
            MenuItem {
                text: header.itemCount > 0 ? "Delete Page (apps go to the Shelf)" : "Delete Page"
                onTriggered: header.appModel.editor.deletePage(header.index)
            }
        }
    }
}
