import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velloray

// The Shelf, where items wait for a place, and the App Library with its search.
Rectangle {
    id: panel

    required property AppModel appModel
    // A drag of canvas items hovers over the App Library panel.
    property bool libraryTargeted: false
    readonly property string libraryKey: "velloray/library-app"
    // Only a loaded layout has a Shelf and an App Library to describe.
    readonly property bool layoutLoaded: appModel.session.phase === DeviceSession.Phase.Ready

    color: Theme.card
    radius: 18

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: Theme.spacingXLarge
        spacing: Theme.spacingMedium

        // The Shelf: its whole section takes drops at its end.
        Rectangle {
            id: shelfSection
            objectName: "shelfSection"
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(Math.max(shelfGrid.contentHeight, 86) + 40,
                                             panel.height * 0.42)
            radius: 12
            color: shelfDrop.containsDrag ? Theme.accentTint : "transparent"
            border.color: shelfDrop.containsDrag ? Theme.accent : "transparent"
            Accessible.role: Accessible.Grouping
            Accessible.name: "Shelf"

            Label {
                id: shelfTitle
                text: "Shelf"
                font.pixelSize: Theme.fontBody
                font.weight: Font.Bold
                color: Theme.ink
                x: 4
                y: 2
            }
            GridView {
                id: shelfGrid
                anchors.top: shelfTitle.bottom
                anchors.topMargin: Theme.spacingMedium
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                clip: true
                visible: count > 0 && panel.layoutLoaded
                // As many 52-point cells as fit, 8 points apart, 10 between rows.
                readonly property int columns: Math.max(1, Math.floor((width + 8) / (52 + 8)))
                // Its items hold the canvas's keys; Up and Down there go by its rows.
                readonly property bool canvasKeys: true
                Binding {
                    target: panel.appModel.canvas.keyboard
                    property: "shelfColumns"
                    value: shelfGrid.columns
                }
                cellWidth: Math.floor(width / columns)
                cellHeight: 40 + 3 + 12 + 4 + 10
                model: panel.appModel.editor.shelf
                // Shelf items are item cells like everywhere else: selected, dragged out onto a
                // page, the Dock, a folder or the App Library, and each takes a drop before it.
                delegate: Item {
                    required property string itemId
                    width: shelfGrid.cellWidth
                    height: shelfGrid.cellHeight
                    ItemCellView {
                        appModel: panel.appModel
                        itemId: parent.itemId
                        container: Addresses.shelf
                        iconSize: 40
                        labelColor: Theme.ink
                        isDropSpot: true
                        anchors.horizontalCenter: parent.horizontalCenter
                        y: 4
                    }
                }
            }
            ColumnLayout {
                visible: !shelfGrid.visible
                anchors.top: shelfTitle.bottom
                anchors.topMargin: Theme.spacingMedium
                anchors.left: parent.left
                anchors.right: parent.right
                spacing: Theme.spacingSmall
                SymbolIcon {
                    name: "tray.and.arrow.down.fill"
                    size: 22
                    color: Theme.inkSoft
                    Layout.alignment: Qt.AlignHCenter
                }
                Label {
                    text: WindowRules.shelfEmptyText(panel.layoutLoaded)
                    font.pixelSize: Theme.fontCaption
                    color: Theme.inkSoft
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    Layout.fillWidth: true
                }
            }
            // Under the cells, which take a drop before themselves.
            DropArea {
                id: shelfDrop
                anchors.fill: parent
                z: -1
                onEntered: drag => {
                    drag.accepted = panel.appModel.canvas.dragActive
                    if (drag.accepted)
                        panel.appModel.canvas.setDropTarget(Addresses.shelf, "", "")
                }
                onExited: panel.appModel.canvas.leaveDropTarget(Addresses.shelf, "", "")
                onDropped: drop => {
                    panel.appModel.canvas.setDropTarget(Addresses.shelf, "", "")
                    panel.appModel.canvas.performDrop()
                    drop.accept()
                }
            }
        }

        Rectangle {
            implicitHeight: 1
            color: Theme.hairline
            Layout.fillWidth: true
        }

        // The App Library: takes canvas items only.
        Rectangle {
            id: librarySection
            objectName: "librarySection"
            Layout.fillWidth: true
            Layout.fillHeight: true
            radius: 12
            color: panel.libraryTargeted ? Theme.accentTint : "transparent"
            border.color: panel.libraryTargeted ? Theme.accent : "transparent"
            Accessible.role: Accessible.Grouping
            Accessible.name: "App Library"

            ColumnLayout {
                anchors.fill: parent
                anchors.margins: 2
                spacing: Theme.spacingMedium

                Label {
                    text: "App Library"
                    font.pixelSize: Theme.fontBody
                    font.weight: Font.Bold
                    color: Theme.ink
                    Layout.leftMargin: 2
                }
                SearchField {
                    objectName: "librarySearch"
                    placeholderText: "Search apps"
                    query: panel.appModel.editor.librarySearch
                    onEdited: text => panel.appModel.editor.librarySearch = text
                    Layout.fillWidth: true
                }
                ListView {
                    id: libraryList
                    objectName: "libraryList"
                    visible: count > 0 && panel.layoutLoaded
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    clip: true
                    spacing: 2
                    model: panel.appModel.editor.filteredLibrary
                    delegate: LibraryRowView {
                        appModel: panel.appModel
                        dragKey: panel.libraryKey
                        width: libraryList.width
                    }
                }
                ColumnLayout {
                    visible: !libraryList.visible
                    spacing: Theme.spacingSmall
                    Layout.fillWidth: true
                    Layout.topMargin: Theme.spacingXLarge
                    SymbolIcon {
                        name: WindowRules.libraryEmptySymbol(panel.appModel.editor.librarySearch,
                                                             panel.layoutLoaded)
                        size: 22
                        color: Theme.inkSoft
                        Layout.alignment: Qt.AlignHCenter
                    }
                    Label {
                        text: WindowRules.libraryEmptyText(panel.layoutLoaded ? libraryList.count : 0,
                                                           panel.appModel.editor.librarySearch,
                                                           panel.layoutLoaded)
                        font.pixelSize: Theme.fontCaption
                        color: Theme.inkSoft
                        wrapMode: Text.Wrap
                        horizontalAlignment: Text.AlignHCenter
                        Layout.fillWidth: true
                    }
                }
                Item {
                    visible: !libraryList.visible
                    Layout.fillHeight: true
                }
            }
            DropArea {
                id: libraryDrop
                anchors.fill: parent
                onEntered: drag => {
                    drag.accepted = panel.appModel.canvas.dragActive
                                    && drag.keys.indexOf(panel.libraryKey) < 0
                    panel.libraryTargeted = drag.accepted
                }
                onExited: panel.libraryTargeted = false
                onDropped: drop => {
                    panel.libraryTargeted = false
                    if (drop.keys.indexOf(panel.libraryKey) >= 0)
                        return
                    panel.appModel.canvas.dropOnLibrary()
                    drop.accept()
                }
            }
        }
    }
}
