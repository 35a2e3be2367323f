import QtQuick
import QtQuick.Controls
import Velloray

// The draft's pages side by side, each under its header, then the add-page tile; scrolls
// sideways by wheel, trackpad and scroll bar.
ScrollView {
    id: strip

    required property AppModel appModel

    // Asked again when the grid metrics (and with them the screen size) change.
    readonly property size pageSize: {
        strip.appModel.session.gridColumns;
        return CanvasRules.pageSize(strip.appModel, strip.availableHeight - 14);
    }
    // Asked again whenever the device information changes.
    readonly property string wallpaperSource: {
        strip.appModel.session.hasInfo;
        return CanvasRules.wallpaperSource(strip.appModel);
    }

    contentWidth: row.implicitWidth + 40
    contentHeight: availableHeight
    ScrollBar.horizontal.policy: ScrollBar.AlwaysOn
    ScrollBar.vertical.policy: ScrollBar.AlwaysOff
    clip: true

    // Scrolls the least that shows page `index` whole (the add-page tile after the last page).
    function bringPageIntoView(index) {
        const flick = strip.contentItem as Flickable;
        const pitch = strip.pageSize.width + row.spacing;
        const left = row.x + index * pitch;
        const right = left + (index < pages.count ? strip.pageSize.width : 84);
        const max = Math.max(0, flick.contentWidth - flick.width);
        if (left < flick.contentX)
            flick.contentX = Math.max(0, left - row.x);
        else if (right > flick.contentX + flick.width)
            flick.contentX = Math.min(max, right - flick.width + row.x);
    }

    // A vertical wheel scrolls the strip sideways, as the only direction it has.
    WheelHandler {
        acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad
        onWheel: event => {
            const flick = strip.contentItem;
            const delta = Math.abs(event.angleDelta.x) > Math.abs(event.angleDelta.y)
                        ? event.angleDelta.x : event.angleDelta.y;
            const max = Math.max(0, flick.contentWidth - flick.width);
            flick.contentX = Math.max(0, Math.min(max, flick.contentX - delta));
        }
    }

    Row {
        id: row
        x: 20
        spacing: 22

        Repeater {
            id: pages
            model: strip.appModel.editor.pages
            Column {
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
        }

        Item {
            visible: strip.appModel.editor.pageCount < strip.appModel.session.maxPages
            width: 84
            height: strip.pageSize.height + 30
            AddPageTile {
                y: 30
                height: strip.pageSize.height
                appModel: strip.appModel
            }
        }
    }
}
