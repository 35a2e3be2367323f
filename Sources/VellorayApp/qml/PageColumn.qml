import QtQuick
import QtQuick.Controls
import Velloray

// One list of items by name: a page, the Dock or the Shelf.
Rectangle {
    id: column

    property string title
    property var itemModel
    property bool horizontal: false

    width: 200
    radius: 14
    color: Theme.cardRaised
    border.color: Theme.hairline

    Label {
        id: heading
        x: 12
        y: 8
        text: column.title
        font.pixelSize: 11
        font.bold: true
        color: Theme.inkSoft
    }

    ListView {
        anchors.fill: parent
        anchors.topMargin: heading.y + heading.height + 4
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        anchors.bottomMargin: 8
        orientation: column.horizontal ? ListView.Horizontal : ListView.Vertical
        spacing: column.horizontal ? 18 : 2
        clip: true
        model: column.itemModel
        delegate: Label {
            required property string name
            required property string kind
            required property var folderNames
            required property string widgetSize
            text: kind === "folder" ? "▸ " + name + " (" + folderNames.join(", ") + ")"
                : kind === "widget" ? "▢ " + name + " (" + widgetSize + ")"
                : name
            color: Theme.ink
            font.pixelSize: 12
            elide: Text.ElideRight
            width: column.horizontal ? implicitWidth : ListView.view.width
        }
    }
}
