import QtQuick
import QtQuick.Controls
import Velloray

// The behaviour every item view shares: selection ring, hover tint, "onto" scale, search
// dimming, the pop entrance, click and drag with their pointer shapes, the context menu, and the
// keyboard's focus with its ring and its keys (which appModel.canvas.keyboard carries out). The
// item's own view is the content.
Item {
    id: interaction

    required property AppModel appModel
    required property string itemId
    readonly property ItemFacts facts: ItemFacts {
        appModel: interaction.appModel
        itemId: interaction.itemId
        order: interaction.order
    }
    // Where this item stands: an address from Addresses (the Dock, the Shelf, a page or a folder).
    property string container
    property int order: 0
    // Runs after a plain click (no Shift or Ctrl/Meta held); QML reserves the name onClick.
    property var clickAction: null
    // What follows the pointer while the item is dragged.
    property Component dragVisual
    readonly property bool popped: facts.popped
    default property alias content: body.data

    readonly property bool selected: facts.selected
    readonly property bool isOnto: facts.onto
    readonly property bool matches: appModel.editor.search.length >= 0 && appModel.editor.matchesSearch(itemId)
    // What follows the pointer over the whole window while the item is dragged; made when a
    // drag starts and gone when it ends. Drops are found by the drop areas under it (the page,
    // Dock, Shelf, folder and App Library handlers).
    property Item dragProxy: null
    readonly property bool dragging: dragProxy !== null
    // The pointer rests on the item while no drag is under way (a drag passing over shows where
    // it would land instead).
    readonly property bool hovered: mouse.containsMouse && !appModel.canvas.dragActive
    // What the view shows of the item, after dimming and the entrance.
    readonly property alias contentOpacity: body.opacity
    readonly property alias contentScale: body.scale

    implicitWidth: body.childrenRect.width
    implicitHeight: body.childrenRect.height

    // The keyboard's focus lives in the model: the item holding it takes the window's active
    // focus while the keyboard is on the canvas, when it becomes the focused one, when its view
    // is made (its page scrolled into view, its move to another list) and when it is shown (an
    // open folder's popover).
    readonly property bool wantsKeys: facts.focused && appModel.canvas.keyboard.active
    onWantsKeysChanged: takeKeys()
    onVisibleChanged: takeKeys()
    function takeKeys() {
        if (wantsKeys && visible && !activeFocus)
            forceActiveFocus();
    }
    Accessible.focusable: true
    // Where it stands, or where it would land while lifted; said of the focused item only.
    Accessible.description: facts.focused ? appModel.canvas.keyboard.description : ""
    Keys.onShortcutOverride: event => {
        event.accepted = appModel.canvas.keyboard.takesShortcut(event.key, event.modifiers);
    }
    Keys.onPressed: event => {
        const reply = appModel.canvas.keyboard.press(event.key, event.modifiers);
        event.accepted = reply !== CanvasKeyboard.Ignored;
        if (reply === CanvasKeyboard.ShowMenu)
            showMenu(width / 2, height / 2);
    }

    // An edit, undo, redo or drop glides each item from where it stood to its new place: the
    // place is noted when the model announces the change, and the view (the same one, or a new
    // one in another list) starts that far off and springs home.
    transform: Translate {
        id: glide
    }
    ParallelAnimation {
        id: glideHome
        NumberAnimation {
            target: glide
            property: "x"
            to: 0
            duration: Theme.springDuration
            easing.type: Easing.OutBack
            easing.overshoot: 0.8
        }
        NumberAnimation {
            target: glide
            property: "y"
            to: 0
            duration: Theme.springDuration
            easing.type: Easing.OutBack
            easing.overshoot: 0.8
        }
    }
    // A view made for the change may not be in the window yet on its first try. The retry is a
    // timer the item owns, so it dies with an item removed before it fires (a deferred call would
    // run in a destroyed context).
    property int glideTries: 0
    Timer {
        id: glideLater
        interval: 0
        onTriggered: interaction.glideFromRememberedPlace()
    }
    function glideFromRememberedPlace() {
        if (!interaction.Window.window) {
            if (++glideTries < 4)
                glideLater.restart();
            return;
        }
        glideTries = 0;
        const before = ItemGlide.recall(itemId);
        // Items popping in after an arrangement make their own entrance.
        if (before === undefined || !popped)
            return;
        const now = interaction.mapToItem(null, 0, 0);
        const dx = before.x - (now.x - glide.x);
        const dy = before.y - (now.y - glide.y);
        if (Math.abs(dx) < 0.5 && Math.abs(dy) < 0.5)
            return;
        glideHome.stop();
        glide.x = dx;
        glide.y = dy;
        glideHome.start();
    }
    Connections {
        target: interaction.appModel.editor
        function onDraftAnimating() {
            if (!interaction.Window.window || interaction.dragging)
                return;
            // Where it shows now, part-way through an earlier glide included.
            ItemGlide.remember(interaction.itemId, interaction.mapToItem(null, 0, 0));
            glideLater.restart();
        }
    }
    Component.onCompleted: {
        glideLater.restart();
        takeKeys();
    }

    // Made when asked for and gone once closed: a page of the largest iPad holds hundreds of
    // items, and a menu kept by each would cost more than the rest of the window.
    property Menu contextMenu: null
    function showMenu(x, y) {
        if (!contextMenu)
            contextMenu = contextMenuComponent.createObject(interaction);
        contextMenu.entries = facts.menu(container);
        contextMenu.popup(interaction, x, y);
    }

    Rectangle {
        id: hoverFill
        visible: interaction.hovered && !ring.visible
        anchors.fill: body
        anchors.margins: -3
        radius: 10
        color: Theme.hoverTint
        scale: body.scale
    }

    Rectangle {
        id: ring
        visible: interaction.selected || interaction.isOnto
        anchors.fill: body
        anchors.margins: -3
        radius: 10
        color: Theme.selectionTint
        border.color: Theme.accent
        border.width: 2
        scale: body.scale
    }

    // The keyboard's focus: the window's focus ring with an inner edge, clear on the wallpaper
    // and on the cards. Like the window's controls, an item shows it for the keyboard, not after
    // a click.
    Item {
        anchors.fill: body
        scale: body.scale
        FocusRing {
            id: focusRing
            objectName: "focusRing"
            shown: interaction.activeFocus && interaction.appModel.canvas.keyboard.showsRing
            gap: 3
            targetRadius: 10
            border.width: 2.5
            Rectangle {
                anchors.fill: parent
                anchors.margins: 2.5
                radius: parent.radius - 2.5
                color: "transparent"
                border.color: Theme.itemFocusEdge
                border.width: 1
            }
        }
    }

    Item {
        id: body
        width: interaction.width
        height: interaction.height
        opacity: !interaction.popped ? 0 : interaction.matches ? 1 : 0.2
        // Lifted with the keys, it stands a little out of its page.
        scale: interaction.isOnto ? 1.1 : interaction.facts.lifted ? 1.08
                                                                  : interaction.popped ? 1 : 0.2
        Behavior on scale {
            NumberAnimation { duration: Theme.springDuration; easing.type: Easing.OutBack }
        }
        Behavior on opacity {
            NumberAnimation { duration: 160 }
        }
    }

    MouseArea {
        id: mouse

        property point pressPoint
        property bool moved: false

        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        hoverEnabled: true
        // An open hand: the item can be picked up. While it is carried the picture under the
        // pointer shows the closed one.
        cursorShape: Qt.OpenHandCursor
        // The strip must not take a press-drag on an item for a flick.
        preventStealing: true
        Accessible.ignored: true

        onPressed: mouse => {
            pressPoint = Qt.point(mouse.x, mouse.y);
            moved = false;
        }
        onPositionChanged: mouse => {
            if (!(mouse.buttons & Qt.LeftButton))
                return;
            if (!interaction.dragging) {
                if (!interaction.appModel.canvas.passesDragThreshold(mouse.x - pressPoint.x,
                                                                     mouse.y - pressPoint.y))
                    return;
                moved = true;
                interaction.appModel.canvas.beginDrag(interaction.itemId);
                interaction.startDrag(pressPoint);
            }
            interaction.followDrag(mouse.x, mouse.y);
        }
        onReleased: mouse => {
            if (interaction.dragging) {
                interaction.finishDrag();
                return;
            }
            if (mouse.button !== Qt.LeftButton || moved)
                return;
            const extend = interaction.appModel.canvas.extendsSelection(mouse.modifiers);
            interaction.appModel.canvas.click(interaction.itemId, extend);
            interaction.appModel.canvas.keyboard.clicked(interaction.itemId);
            if (!extend && interaction.clickAction)
                interaction.clickAction();
        }
        onCanceled: {
            if (interaction.dragging)
                interaction.finishDrag();
        }
        onClicked: mouse => {
            if (mouse.button === Qt.RightButton)
                interaction.showMenu(mouse.x, mouse.y);
        }
    }

    function startDrag(hot) {
        const root = interaction.Window.contentItem;
        const at = interaction.mapToItem(root, 0, 0);
        dragProxy = dragProxyComponent.createObject(root, {x: at.x, y: at.y, hot: hot});
        dragProxy.Drag.active = true;
    }
    function followDrag(mx, my) {
        // The proxy is an inline component, which the linter sees only as an Item.
        const hot = dragProxy.hot; // qmllint disable type
        const at = interaction.mapToItem(dragProxy.parent, mx - hot.x, my - hot.y);
        dragProxy.x = at.x;
        dragProxy.y = at.y;
        interaction.appModel.canvas.dragMovedTo(dragProxy.mapToItem(null, hot.x, hot.y));
    }
    function finishDrag() {
        const proxy = dragProxy;
        dragProxy = null;
        proxy.Drag.drop();
        proxy.Drag.active = false;
        proxy.destroy();
        // A drop area that took the drop has ended the drag; otherwise it ends here, without one.
        interaction.appModel.canvas.endDrag();
    }

    Component {
        id: dragProxyComponent
        Item {
            id: proxy
            property point hot

            width: interaction.width
            height: interaction.height
            z: 1000
            Drag.dragType: Drag.Internal
            Drag.keys: ["text/plain"]
            Drag.mimeData: ({"text/plain": interaction.itemId})
            Drag.hotSpot.x: hot.x
            Drag.hotSpot.y: hot.y
            // The view under a still pointer scrolled: a move on the spot has the drop areas
            // under the picture asked again.
            Connections {
                target: interaction.appModel.canvas
                function onDropAreasMoved() {
                    const x = proxy.x;
                    proxy.x = x + 1;
                    proxy.x = x;
                }
            }

            Loader {
                anchors.fill: parent
                sourceComponent: interaction.dragVisual
                opacity: 0.9
            }
            // The pointer's shape comes from what lies under it, and that is this picture.
            MouseArea {
                anchors.fill: parent
                acceptedButtons: Qt.NoButton
                cursorShape: Qt.ClosedHandCursor
                Accessible.ignored: true
            }
            // How many items the drag carries, when more than the one pictured.
            Rectangle {
                id: badge
                objectName: "dragCountBadge"
                readonly property string count: interaction.appModel.canvas.dragBadge
                visible: count !== ""
                x: parent.width - width / 2 - 4
                y: -height / 2 + 4
                width: Math.max(height, countText.implicitWidth + 10)
                height: 22
                radius: height / 2
                color: Theme.accent
                border.width: 1.5
                border.color: Theme.onAccent
                Accessible.role: Accessible.StaticText
                Accessible.name: count
                Text {
                    id: countText
                    anchors.centerIn: parent
                    text: badge.count
                    color: Theme.onAccent
                    font.pixelSize: Theme.fontFootnote
                    font.bold: true
                }
            }
        }
    }

    Component {
        id: contextMenuComponent
        // Not "menu": inside a MenuItem that name is the item's own menu, which for the page
        // submenu's entries is the submenu, not this one.
        Menu {
            id: itemMenu

            property itemMenuEntries entries
            onClosed: {
                interaction.contextMenu = null;
                destroy();
            }
            readonly property var targets: entries.targets

            MenuItem {
                text: "Move to Shelf"
                visible: itemMenu.entries.moveToShelf
                height: visible ? implicitHeight : 0
                onTriggered: interaction.appModel.editor.move(itemMenu.targets, Addresses.shelf)
            }
            MenuItem {
                text: "Move to Dock"
                visible: itemMenu.entries.moveToDock
                height: visible ? implicitHeight : 0
                onTriggered: interaction.appModel.editor.move(itemMenu.targets, Addresses.dock)
            }
            Menu {
                id: pageMenu
                title: "Move to Page"
                Instantiator {
                    model: interaction.appModel.editor.pageCount
                    delegate: MenuItem {
                        required property int index
                        text: "Page " + (index + 1)
                        onTriggered: interaction.appModel.editor.move(itemMenu.targets, Addresses.page(index))
                    }
                    onObjectAdded: (index, object) => pageMenu.insertItem(index, object)
                    onObjectRemoved: (index, object) => pageMenu.removeItem(object)
                }
                MenuSeparator {}
                MenuItem {
                    text: "New Page"
                    onTriggered: interaction.appModel.editor.move(itemMenu.targets,
                                                           Addresses.page(interaction.appModel.editor.pageCount))
                }
            }
            MenuItem {
                text: "Send to App Library"
                visible: itemMenu.entries.sendToLibrary
                height: visible ? implicitHeight : 0
                onTriggered: interaction.appModel.editor.sendToLibrary(itemMenu.targets)
            }
            MenuSeparator {
                visible: itemMenu.entries.newFolder
                height: visible ? implicitHeight : 0
            }
            MenuItem {
                text: itemMenu.entries.newFolderTitle
                visible: itemMenu.entries.newFolder
                height: visible ? implicitHeight : 0
                onTriggered: interaction.appModel.editor.makeFolder(itemMenu.targets)
            }
        }
    }
}
