import QtQuick
import QtQuick.Controls
import Velloray

// The draft's pages side by side, each under its header, then the add-page tile; scrolls
// sideways by wheel, trackpad and scroll bar, and up and down when its pages are taller than the
// view. Only the pages in view and one on each side exist: a page of the largest iPad holds
// hundreds of items, and making every page cost the window's start most of its time.
// Ctrl+plus, Ctrl+minus, Ctrl+0 and Ctrl+wheel zoom the pages.
ListView {
    id: strip

    required property AppModel appModel
    // Where the zoom is kept across launches; without it (views under test) it lives here.
    property WindowSettings windowSettings: null
    property int unsavedZoom: 100

    // An iPad's pages keep a zoom of their own. Asked again when the device information changes.
    readonly property bool padPages: {
        strip.appModel.session.hasInfo;
        return CanvasRules.showsPadPages(strip.appModel);
    }
    // In percent of the default page size.
    readonly property int zoom: windowSettings === null ? unsavedZoom
                                : padPages ? windowSettings.padPageZoom : windowSettings.phonePageZoom
    // Asked again when the grid metrics (and with them the screen size) change.
    readonly property size pageSize: {
        strip.appModel.session.gridColumns;
        return CanvasRules.pageSize(strip.appModel, strip.height - 14, strip.zoom);
    }
    // Asked again whenever the device information changes.
    readonly property string wallpaperSource: {
        strip.appModel.session.hasInfo;
        return CanvasRules.wallpaperSource(strip.appModel);
    }

    // Scrolls, gliding, until page `index` (its header included) is wholly in view with the
    // strip's margin beside it, or its start when it is wider than the view; a page already in
    // view stays where it is. Pages not made yet stand where the uniform spacing puts them.
    function bringPageIntoView(index) {
        if (index < 0 || index >= count)
            return;
        const left = originX + index * (pageSize.width + spacing);
        const right = left + pageSize.width;
        let to = contentX;
        if (right + rightMargin > contentX + width)
            to = right + rightMargin - width;
        if (left - leftMargin < to)
            to = left - leftMargin;
        to = Math.max(originX - leftMargin,
                      Math.min(to, originX + contentWidth + rightMargin - width));
        if (Math.abs(to - contentX) < 0.5)
            return;
        glide.stop();
        glide.from = contentX;
        glide.to = to;
        glide.start();
    }
    // A glide of bringPageIntoView is under way.
    readonly property bool gliding: glide.running

    // Scrolls sideways to `x`, kept within the pages and the add-page tile with their margins.
    function scrollSideways(x) {
        const least = originX - leftMargin;
        const most = Math.max(least, originX + contentWidth + rightMargin - width);
        contentX = Math.max(least, Math.min(most, x));
    }
    // Scrolls up or down to `y`, kept within the pages.
    function scrollUpDown(y) {
        contentY = Math.max(0, Math.min(Math.max(0, contentHeight - height), y));
    }

    // Zooms to `percent` (a zoom step), keeping the point of the pages at `anchorX` in the view
    // where it is.
    function zoomTo(percent, anchorX) {
        if (percent === zoom)
            return;
        glide.stop();
        const stride = pageSize.width + spacing;
        const along = (contentX + anchorX - originX) / stride;
        if (windowSettings === null)
            unsavedZoom = percent;
        else if (padPages)
            windowSettings.padPageZoom = percent;
        else
            windowSettings.phonePageZoom = percent;
        forceLayout();
        scrollSideways(originX + along * (pageSize.width + spacing) - anchorX);
        scrollUpDown(contentY);
        zoomShownFor.restart();
    }
    // `steps` zoom steps toward larger pages (`steps` > 0) or smaller ones.
    function zoomBy(steps, anchorX) {
        zoomTo(CanvasRules.zoomStep(zoom, steps), anchorX);
    }

    Shortcut {
        sequences: ["Ctrl++", "Ctrl+="]
        context: Qt.WindowShortcut
        onActivated: strip.zoomBy(1, strip.width / 2)
    }
    Shortcut {
        sequence: "Ctrl+-"
        context: Qt.WindowShortcut
        onActivated: strip.zoomBy(-1, strip.width / 2)
    }
    Shortcut {
        sequence: "Ctrl+0"
        context: Qt.WindowShortcut
        onActivated: strip.zoomTo(100, strip.width / 2)
    }

    // While a drag nears the left or right end the strip scrolls by itself, as fast as the rule
    // says for how near it is.
    readonly property real edgeSpeed: {
        const canvas = strip.appModel.canvas;
        if (!canvas.dragActive)
            return 0;
        const at = strip.mapFromItem(null, canvas.dragPoint.x, canvas.dragPoint.y);
        return CanvasRules.edgeScrollSpeed(at.x, at.y, strip.width, strip.height);
    }
    // Where the strip stood when the drag began.
    property real dragStartX: 0
    Connections {
        target: strip.appModel.canvas
        function onDraggingChanged() {
            strip.dragStartX = strip.contentX;
        }
    }
    Timer {
        interval: 16
        repeat: true
        running: strip.edgeSpeed !== 0
        onTriggered: {
            const before = strip.contentX;
            glide.stop();
            strip.scrollSideways(before + strip.edgeSpeed * interval / 1000);
            if (strip.contentX !== before)
                strip.appModel.canvas.scrolledUnderDrag();
        }
    }

    orientation: ListView.Horizontal
    spacing: 22
    leftMargin: 20
    rightMargin: 20
    // One page beyond each edge is made ahead, so a short scroll finds its page ready. While a
    // drag scrolls the strip, the pages back to where it began stay made too: the item carried
    // is on one of them, and a drag whose item is gone has nobody to end it.
    cacheBuffer: Math.max(0, Math.round(pageSize.width + spacing
                                        + (appModel.canvas.dragActive ? Math.abs(contentX - dragStartX) : 0)))
    clip: true
    // A press-drag belongs to the items and the marquee; the strip moves by wheel and scroll bar.
    interactive: false
    boundsBehavior: Flickable.StopAtBounds
    currentIndex: -1
    highlightFollowsCurrentItem: false
    model: strip.appModel.editor.pages

    // The headers above the pages and room for the scroll bar below them.
    contentHeight: pageSize.height + 30 + 14

    ScrollBar.horizontal: ScrollBar {
        policy: ScrollBar.AlwaysOn
    }
    // Shown whenever the pages are taller than the view, so that a page cut at the bottom says
    // there is more of it.
    ScrollBar.vertical: ScrollBar {
        policy: strip.contentHeight > strip.height + 0.5 ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
    }

    NumberAnimation {
        id: glide
        target: strip
        property: "contentX"
        duration: 260
        easing.type: Easing.OutCubic
    }

    // A vertical wheel scrolls the strip sideways while its pages fit its height, and up and down
    // when they are taller (Shift+wheel then goes sideways); Ctrl+wheel zooms, a step for each
    // notch, about the pointer.
    property real zoomWheel: 0
    WheelHandler {
        id: wheel
        target: null
        acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad
        onWheel: event => {
            const across = event.angleDelta.x;
            const down = event.angleDelta.y;
            if (event.modifiers & Qt.ControlModifier) {
                strip.zoomWheel += down;
                const steps = strip.zoomWheel > 0 ? Math.floor(strip.zoomWheel / 120)
                                                  : Math.ceil(strip.zoomWheel / 120);
                if (steps === 0)
                    return;
                strip.zoomWheel -= steps * 120;
                const at = strip.mapFromItem(null, wheel.point.scenePosition.x, wheel.point.scenePosition.y);
                strip.zoomBy(steps, at.x);
                return;
            }
            glide.stop();
            if (Math.abs(across) > Math.abs(down))
                strip.scrollSideways(strip.contentX - across);
            else if (strip.contentHeight > strip.height + 0.5 && !(event.modifiers & Qt.ShiftModifier))
                strip.scrollUpDown(strip.contentY - down);
            else
                strip.scrollSideways(strip.contentX - down);
        }
    }

    // The zoom, for a moment after it changes.
    Rectangle {
        objectName: "zoomShown"
        parent: strip
        z: 2
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.rightMargin: Theme.spacingLarge
        anchors.bottomMargin: 22
        width: zoomText.implicitWidth + 20
        height: 26
        radius: height / 2
        color: Theme.bar
        border.color: Theme.barBorder
        opacity: zoomShownFor.running ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 200 } }
        Accessible.role: Accessible.StaticText
        Accessible.name: zoomText.text
        Text {
            id: zoomText
            anchors.centerIn: parent
            text: strip.zoom + "%"
            color: Theme.barText
            font.pixelSize: Theme.fontFootnote
            font.bold: true
        }
        Timer {
            id: zoomShownFor
            interval: 1200
        }
    }

    delegate: Column {
        id: column
        required property int index
        required property var items
        required property int itemCount
        required property int itemsBefore
        spacing: Theme.spacingMedium

        PageHeader {
            width: screen.width
            appModel: strip.appModel
            index: column.index
            canvas: screen.canvas
            itemCount: column.itemCount
        }
        PageScreenView {
            id: screen
            width: strip.pageSize.width
            height: strip.pageSize.height
            appModel: strip.appModel
            pageIndex: column.index
            items: column.items
            wallpaperSource: strip.wallpaperSource
            orderOffset: column.itemsBefore
        }
    }

    footer: Item {
        visible: strip.appModel.editor.pageCount < strip.appModel.session.maxPages
        width: visible ? 84 + strip.spacing : 0
        height: strip.pageSize.height + 30
        AddPageTile {
            x: strip.spacing
            y: 30
            height: strip.pageSize.height
            appModel: strip.appModel
        }
    }
}
