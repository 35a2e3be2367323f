import QtQuick
import QtQuick.Controls
import Velloray

// The draft's pages side by side, each under its header, then the add-page tile; scrolls
// sideways by wheel, trackpad and scroll bar. Only the pages in view and one on each side exist:
// a page of the largest iPad holds hundreds of items, and making every page cost the window's
// start most of its time.
ListView {
    id: strip

    required property AppModel appModel

    // Asked again when the grid metrics (and with them the screen size) change.
    readonly property size pageSize: {
        strip.appModel.session.gridColumns;
        return CanvasRules.pageSize(strip.appModel, strip.height - 14);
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

    ScrollBar.horizontal: ScrollBar {
        policy: ScrollBar.AlwaysOn
    }

    NumberAnimation {
        id: glide
        target: strip
        property: "contentX"
        duration: 260
        easing.type: Easing.OutCubic
    }

    // A vertical wheel scrolls the strip sideways, as the only direction it has.
    WheelHandler {
        target: null
        acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad
        onWheel: event => {
            const delta = Math.abs(event.angleDelta.x) > Math.abs(event.angleDelta.y)
                        ? event.angleDelta.x : event.angleDelta.y;
            glide.stop();
            strip.scrollSideways(strip.contentX - delta);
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
