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

    color: Theme.card
    radius: 18

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 12
        spacing: 8

        // The Shelf: its whole section takes drops at its end.
        Rectangle {
            id: shelfSection
            objectName: "shelfSection"
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(Math.max(shelfGrid.contentHeight, 86) + 40,
                                             panel.height * 0.42)
            radius: 12
            color: shelfDrop.containsDrag ? Qt.rgba(Theme.accent.r, Theme.accent.g,
                                                    Theme.accent.b, 0.18) : "transparent"
            border.color: shelfDrop.containsDrag ? Theme.accent : "transparent"
            Accessible.role: Accessible.Grouping
            Accessible.name: "Shelf"

            Label {
                id: shelfTitle
                text: "Shelf"
                font.pixelSize: 13
                font.weight: Font.Bold
                color: Theme.ink
                x: 4
                y: 2
            }
            GridView {
                id: shelfGrid
                anchors.top: shelfTitle.bottom
                anchors.topMargin: 8
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                clip: true
                // As many 56-point cells as fit, 8 points apart, 10 between rows.
                readonly property int columns: Math.max(1, Math.floor((width + 8) / (56 + 8)))
                cellWidth: Math.floor(width / columns)
                cellHeight: 70 + 10
                model: panel.appModel.shelf
                delegate: Item {
                    id: cell
                    required property string itemId
                    required property string name
                    required property string identifier
                    width: shelfGrid.cellWidth
                    height: shelfGrid.cellHeight
                    Accessible.role: Accessible.ListItem
                    Accessible.name: name
                    Column {
                        anchors.horizontalCenter: parent.horizontalCenter
                        spacing: 4
                        AppIcon {
                            appModel: panel.appModel
                            identifier: cell.identifier
                            label: cell.name
                            width: 44
                            height: 44
                            anchors.horizontalCenter: parent.horizontalCenter
                        }
                        Label {
                            text: cell.name
                            width: shelfGrid.cellWidth - 4
                            horizontalAlignment: Text.AlignHCenter
                            elide: Text.ElideRight
                            font.pixelSize: 10
                            color: Theme.ink
                        }
                    }
                }
            }
            ColumnLayout {
                visible: shelfGrid.count === 0
                anchors.top: shelfTitle.bottom
                anchors.topMargin: 8
                anchors.left: parent.left
                anchors.right: parent.right
                spacing: 6
                SymbolIcon {
                    name: "tray.and.arrow.down.fill"
                    size: 22
                    color: Theme.inkSoft
                    Layout.alignment: Qt.AlignHCenter
                }
                Label {
                    text: "Park apps here while you decide where they go."
                    font.pixelSize: 11
                    color: Theme.inkSoft
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    Layout.fillWidth: true
                }
            }
            DropArea {
                id: shelfDrop
                anchors.fill: parent
                onEntered: drag => {
                    drag.accepted = panel.appModel.dragActive
                    if (drag.accepted)
                        panel.appModel.setDropTarget("shelf", "", "")
                }
                onExited: panel.appModel.leaveDropTarget("shelf", "", "")
                onDropped: drop => {
                    panel.appModel.setDropTarget("shelf", "", "")
                    panel.appModel.performDrop()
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
            color: panel.libraryTargeted ? Qt.rgba(Theme.accent.r, Theme.accent.g,
                                                   Theme.accent.b, 0.18) : "transparent"
            border.color: panel.libraryTargeted ? Theme.accent : "transparent"
            Accessible.role: Accessible.Grouping
            Accessible.name: "App Library"

            ColumnLayout {
                anchors.fill: parent
                anchors.margins: 2
                spacing: 8

                Label {
                    text: "App Library"
                    font.pixelSize: 13
                    font.weight: Font.Bold
                    color: Theme.ink
                    Layout.leftMargin: 2
                }
                SearchField {
                    objectName: "librarySearch"
                    placeholderText: "Search apps"
                    query: panel.appModel.librarySearch
                    onEdited: text => panel.appModel.librarySearch = text
                    Layout.fillWidth: true
                }
                ListView {
                    id: libraryList
                    objectName: "libraryList"
                    visible: count > 0
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    clip: true
                    spacing: 2
                    model: panel.appModel.filteredLibrary
                    delegate: LibraryRow {
                        appModel: panel.appModel
                        dragKey: panel.libraryKey
                        width: libraryList.width
                    }
                }
                ColumnLayout {
                    visible: libraryList.count === 0
                    spacing: 6
                    Layout.fillWidth: true
                    Layout.topMargin: 12
                    SymbolIcon {
                        name: WindowRules.libraryEmptySymbol(panel.appModel.librarySearch)
                        size: 22
                        color: Theme.inkSoft
                        Layout.alignment: Qt.AlignHCenter
                    }
                    Label {
                        text: WindowRules.libraryEmptyText(libraryList.count,
                                                           panel.appModel.librarySearch)
                        font.pixelSize: 11
                        color: Theme.inkSoft
                        wrapMode: Text.Wrap
                        horizontalAlignment: Text.AlignHCenter
                        Layout.fillWidth: true
                    }
                }
                Item {
                    visible: libraryList.count === 0
                    Layout.fillHeight: true
                }
            }
            DropArea {
                id: libraryDrop
                anchors.fill: parent
                onEntered: drag => {
                    drag.accepted = panel.appModel.dragActive
                                    && drag.keys.indexOf(panel.libraryKey) < 0
                    panel.libraryTargeted = drag.accepted
                }
                onExited: panel.libraryTargeted = false
                onDropped: drop => {
                    panel.libraryTargeted = false
                    if (drop.keys.indexOf(panel.libraryKey) >= 0)
                        return
                    panel.appModel.dropOnLibrary()
                    drop.accept()
                }
            }
        }
    }
}
