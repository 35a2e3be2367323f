import QtQuick
import Velloray

// A page, or the Dock, in miniature: fixed 13-point cells two points apart on a faint rounded
// backing, its label underneath.
Column {
    id: page

    required property AppModel appModel
    // {label, columns, cells} as the panel's state gives it.
    required property var page

    spacing: 3
    Accessible.role: Accessible.Grouping
    Accessible.name: page.page.label === "Dock" ? "Dock" : "Page " + page.page.label

    Rectangle {
        width: grid.implicitWidth + 10
        height: Math.max(grid.implicitHeight, 13) + 10
        radius: 6
        color: Theme.miniPageFill
        border.width: Theme.dark ? 1 : 0
        border.color: Theme.miniPageBorder

        Grid {
            id: grid
            x: 5
            y: 5
            columns: page.page.columns
            spacing: 2
            Repeater {
                model: page.page.cells
                MiniCell {
                    required property var modelData
                    appModel: page.appModel
                    item: modelData
                }
            }
        }
    }

    Text {
        text: page.page.label
        font.pixelSize: 9
        font.bold: true
        color: Theme.inkSoft
    }
}
