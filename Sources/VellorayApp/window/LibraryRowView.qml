import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velloray

// One App Library app: its icon and name. Dragging it carries the bundle identifier; its
// context menu places it on the Shelf or a page.
Rectangle {
    id: row

    required property AppModel appModel
    required property string bundleID
    required property string name
    property string dragKey

    implicitHeight: 36
    radius: 8
    color: hover.hovered ? Theme.hoverTint : "transparent"
    Accessible.role: Accessible.ListItem
    Accessible.name: name
    // The name in full when the panel cuts it short.
    ToolTip.visible: hover.hovered && nameLabel.truncated && !dragArea.drag.active
    ToolTip.text: name
    ToolTip.delay: Theme.toolTipDelay

    HoverHandler {
        id: hover
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: Theme.spacingTiny
        anchors.rightMargin: Theme.spacingTiny
        spacing: Theme.spacingMedium
        AppIconView {
            appModel: row.appModel
            identifier: row.bundleID
            name: row.name
            size: 26
            Layout.preferredWidth: 26
            Layout.preferredHeight: 26
        }
        Label {
            id: nameLabel
            text: row.name
            font.pixelSize: Theme.fontFootnote
            color: Theme.ink
            elide: Text.ElideRight
            Layout.fillWidth: true
        }
    }

    // What moves under the pointer while the row is dragged; it rides on the window's overlay
    // so the panel's clipping does not hide it.
    Item {
        id: proxy
        width: 40
        height: 40
        visible: dragArea.drag.active
        Drag.active: dragArea.drag.active
        // "text/plain" as the canvas's drop areas take it; the second key tells the App Library
        // panel this drag came out of it.
        Drag.keys: ["text/plain", row.dragKey]
        Drag.mimeData: ({ "text/plain": row.bundleID })
        Drag.hotSpot.x: 20
        Drag.hotSpot.y: 20
        // The view under a still pointer scrolled: a move on the spot has the drop areas under
        // the picture asked again.
        Connections {
            target: row.appModel.canvas
            enabled: dragArea.drag.active
            function onDropAreasMoved() {
                const x = proxy.x
                proxy.x = x + 1
                proxy.x = x
            }
        }
        AppIconView {
            appModel: row.appModel
            identifier: row.bundleID
            name: row.name
            size: 40
        }
        // The pointer's shape comes from what lies under it, and while dragging that is this
        // picture.
        MouseArea {
            anchors.fill: parent
            visible: dragArea.drag.active
            acceptedButtons: Qt.NoButton
            cursorShape: Qt.ClosedHandCursor
            Accessible.ignored: true
        }
        states: State {
            when: dragArea.drag.active
            ParentChange {
                target: proxy
                parent: Overlay.overlay
            }
        }
    }

    MouseArea {
        id: dragArea
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        drag.target: proxy
        drag.threshold: row.appModel.canvas.dragThreshold
        // An open hand: the row can be picked up and carried onto the pages.
        cursorShape: Qt.OpenHandCursor
        onPressed: mouse => {
            if (mouse.button === Qt.RightButton) {
                menuComponent.createObject(row).popup()
                return
            }
            proxy.x = mouse.x - 20
            proxy.y = mouse.y - 20
        }
        onReleased: {
            if (drag.active)
                proxy.Drag.drop()
            // A drop area that took the drop has ended the drag; otherwise it ends here.
            row.appModel.canvas.endDrag()
        }
        onPositionChanged: mouse => {
            if (drag.active)
                row.appModel.canvas.dragMovedTo(dragArea.mapToItem(null, mouse.x, mouse.y))
        }
        drag.onActiveChanged: {
            if (drag.active)
                row.appModel.canvas.beginLibraryDrag(row.bundleID)
        }
    }

    // Made when asked for and gone once closed: a menu kept by every row would cost more to make
    // than the row.
    Component {
        id: menuComponent
        Menu {
            id: menu
            onClosed: destroy()
            MenuItem {
                text: "Add to Shelf"
                onTriggered: row.appModel.editor.addFromLibrary(row.bundleID, Addresses.shelf)
            }
            Instantiator {
                model: row.appModel.editor.pageCount
                delegate: MenuItem {
                    required property int index
                    text: "Add to Page " + (index + 1)
                    onTriggered: row.appModel.editor.addFromLibrary(row.bundleID, Addresses.page(index))
                }
                onObjectAdded: (index, object) => menu.insertItem(index + 1, object)
                onObjectRemoved: (index, object) => menu.removeItem(object)
            }
        }
    }
}
