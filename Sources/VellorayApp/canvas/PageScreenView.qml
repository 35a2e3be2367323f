import QtQuick
import Velloray

// One home-screen page as a miniature phone screen: wallpaper, items at their grid frames, the
// drop handler with its insertion marker, and marquee selection on the background.
Item {
    id: page

    required property AppModel appModel
    required property int pageIndex
    // The page's item list (the model's rows for this page).
    required property var items
    property string wallpaperSource: CanvasRules.wallpaperSource(appModel)
    property int orderOffset: 0

    readonly property PageCanvas canvas: PageCanvas {
        appModel: page.appModel
        pageIndex: page.pageIndex
        pageWidth: page.width
        pageHeight: page.height
    }
    // The marquee being drawn, in page coordinates; null when none.
    property var marquee: null

    Accessible.role: Accessible.Pane
    Accessible.name: "Page " + (pageIndex + 1)

    // The wallpaper with its soft light shapes, rounded corners and shadow: one picture made in
    // C++ for the page's size and shared by every page.
    Image {
        readonly property rect frame: CanvasRules.wallpaperFrame(page.width, page.height)
        objectName: "wallpaper"
        x: frame.x
        y: frame.y
        width: frame.width
        height: frame.height
        sourceSize.width: Math.round(page.width)
        sourceSize.height: Math.round(page.height)
        source: page.width > 0 && page.height > 0 ? page.wallpaperSource : ""
        smooth: false
    }

    // The outline: a thin white line, the accent while the page holds the drop target.
    Rectangle {
        anchors.fill: parent
        radius: 28
        color: "transparent"
        border.width: page.canvas.holdsDropTarget ? 2.5 : 1.2
        border.color: page.canvas.holdsDropTarget ? Theme.accent : Theme.pageEdge
    }

    // The background: a click clears the selection, a drag draws the marquee.
    MouseArea {
        id: background

        property point start
        property bool drawing: false
        property var startSelection: []
        property var hit: []
        property bool extendAtPress: false

        anchors.fill: parent
        preventStealing: true
        Accessible.ignored: true

        onPressed: mouse => {
            start = Qt.point(mouse.x, mouse.y);
            drawing = false;
            startSelection = page.appModel.canvas.selection;
            hit = [];
            extendAtPress = page.appModel.canvas.extendsSelection(mouse.modifiers);
        }
        onPositionChanged: mouse => {
            if (!drawing && !page.appModel.canvas.passesDragThreshold(mouse.x - start.x, mouse.y - start.y))
                return;
            drawing = true;
            page.marquee = Qt.rect(Math.min(start.x, mouse.x), Math.min(start.y, mouse.y),
                                   Math.abs(mouse.x - start.x), Math.abs(mouse.y - start.y));
            const extend = extendAtPress || page.appModel.canvas.extendsSelection(mouse.modifiers);
            hit = page.canvas.marqueeMoved(start, mouse.x, mouse.y, extend, startSelection, hit);
        }
        onReleased: {
            if (!drawing)
                page.canvas.clearSelection();
            drawing = false;
            page.marquee = null;
        }
        onCanceled: {
            drawing = false;
            page.marquee = null;
        }
    }

    Column {
        visible: page.canvas.itemIds.length === 0
        anchors.centerIn: parent
        width: page.width * 0.7
        spacing: Theme.spacingMedium
        SymbolGlyph {
            anchors.horizontalCenter: parent.horizontalCenter
            symbol: "square.dashed"
            size: 34
            color: Theme.onWallpaperSoft
        }
        Text {
            width: parent.width
            text: "Empty page"
            color: Theme.onWallpaper
            font.pixelSize: 15
            font.bold: true
            horizontalAlignment: Text.AlignHCenter
        }
        Text {
            width: parent.width
            text: "Drag apps here. Empty pages aren't sent to the device."
            color: Theme.onWallpaperSoft
            font.pixelSize: Theme.fontCaption
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
        }
    }

    // Clipped, so a drag's search for drop areas skips the items of every page but the one
    // under the pointer (the largest iPad holds hundreds on each page).
    Item {
        anchors.fill: parent
        clip: true

        Repeater {
            model: page.items
            delegate: Item {
                id: slot
                required property int index
                required property string itemId
                required property string kind
                readonly property rect frame: page.canvas.frames[index] !== undefined
                                              ? page.canvas.frames[index] : Qt.rect(0, 0, 0, 0)
                x: frame.x
                y: frame.y
                width: frame.width
                height: frame.height

                Loader {
                    anchors.fill: parent
                    sourceComponent: slot.kind === "widget" ? widgetBlock : itemCell
                }
                Component {
                    id: widgetBlock
                    Item {
                        WidgetBlockView {
                            anchors.fill: parent
                            anchors.margins: 0.1 * page.canvas.iconSize
                            appModel: page.appModel
                            itemId: slot.itemId
                            container: Addresses.page(page.pageIndex)
                            order: page.orderOffset + slot.index
                            iconSize: page.canvas.iconSize
                        }
                    }
                }
                Component {
                    id: itemCell
                    Item {
                        ItemCellView {
                            anchors.horizontalCenter: parent.horizontalCenter
                            y: page.canvas.blockTop
                            appModel: page.appModel
                            itemId: slot.itemId
                            container: Addresses.page(page.pageIndex)
                            order: page.orderOffset + slot.index
                            iconSize: page.canvas.iconSize
                            labelColor: Theme.onWallpaper
                        }
                    }
                }
            }
        }
    }

    // The insertion marker: a capsule in the accent colour at the drop position.
    Rectangle {
        width: 4
        height: 1.05 * page.canvas.iconSize
        radius: 2
        color: Theme.accent
        x: page.canvas.marker.x - width / 2
        y: page.canvas.marker.y - height / 2
        opacity: page.canvas.hasMarker ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 120 } }
    }

    Rectangle {
        visible: page.marquee !== null
        x: visible ? page.marquee.x : 0
        y: visible ? page.marquee.y : 0
        width: visible ? page.marquee.width : 0
        height: visible ? page.marquee.height : 0
        radius: 6
        color: Theme.selectionTint
        border.color: Theme.accent
        border.width: 1.5
    }

    DropArea {
        anchors.fill: parent
        keys: ["text/plain"]
        onEntered: drag => drag.accepted = page.canvas.dragMoved(drag.x, drag.y)
        onPositionChanged: drag => drag.accepted = page.canvas.dragMoved(drag.x, drag.y)
        onExited: page.canvas.dragLeft()
        onDropped: drop => {
            if (page.canvas.dropped(drop.x, drop.y))
                drop.accept(Qt.MoveAction);
        }
    }
}
