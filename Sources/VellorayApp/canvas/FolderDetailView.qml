import QtQuick
import QtQuick.Controls
import Velloray

// An open folder: its name to edit, its pages of items, and a drop target that appends to it.
Item {
    id: detail

    required property AppModel appModel
    required property string folderID
    property string name

    readonly property ItemFacts facts: ItemFacts {
        appModel: detail.appModel
        itemId: detail.folderID
    }
    readonly property int columns: CanvasRules.folderColumns(detail.appModel)

    signal gone()

    // Its items hold the canvas's keys (CanvasKeyboard.focusMovedTo).
    readonly property bool canvasKeys: true
    // Opened with F2: the name takes the keyboard once the popover shows.
    onVisibleChanged: editNameWhenAsked()
    function editNameWhenAsked() {
        if (visible && appModel.canvas.keyboard.renamingFolder === folderID && !nameField.activeFocus) {
            nameField.forceActiveFocus();
            nameField.selectAll();
        }
    }

    function commitName() {
        if (!facts.exists)
            return;
        appModel.editor.renameFolder(folderID, name);
        // The field shows the name as stored: cleaned, or the old one when nothing was left.
        name = facts.name;
    }

    width: columns * 74 + 40 - 32
    implicitHeight: Math.min(content.implicitHeight, 380)
    height: implicitHeight

    Component.onCompleted: {
        name = facts.name;
        editNameWhenAsked();
    }
    Connections {
        target: detail.facts
        function onChanged() {
            if (!detail.facts.exists)
                detail.gone();
        }
    }

    SpotDropDelegate {
        anchors.fill: parent
        appModel: detail.appModel
        targetContainer: Addresses.folder(detail.folderID)
    }

    Flickable {
        anchors.fill: parent
        contentHeight: content.implicitHeight
        clip: true
        interactive: contentHeight > height
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: content
            width: parent.width
            spacing: Theme.spacingLarge

            TextField {
                id: nameField
                width: parent.width
                placeholderText: "Folder name"
                text: detail.name
                font.pixelSize: 18
                font.bold: true
                color: Theme.ink
                background: null
                onTextEdited: detail.name = text
                onAccepted: detail.commitName()
                Accessible.name: "Folder name"
            }
            Label {
                text: detail.facts.folderItemCount + " apps"
                color: Theme.inkSoft
                font.pixelSize: Theme.fontFootnote
            }
            Repeater {
                model: detail.facts.folderPages
                Column {
                    id: folderPage
                    required property var modelData
                    required property int index
                    spacing: Theme.spacingSmall
                    Label {
                        visible: detail.facts.folderPages.length >= 2
                        text: "Page " + (folderPage.index + 1)
                        color: Theme.inkSoft
                        font.pixelSize: Theme.fontCaption
                        font.bold: true
                    }
                    Grid {
                        columns: detail.columns
                        columnSpacing: Theme.spacingLarge
                        rowSpacing: Theme.spacingXLarge
                        Repeater {
                            model: folderPage.modelData
                            Item {
                                required property string modelData
                                width: 64
                                height: cell.height
                                ItemCellView {
                                    id: cell
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    appModel: detail.appModel
                                    itemId: parent.modelData
                                    container: Addresses.folder(detail.folderID)
                                    iconSize: 46
                                    labelColor: Theme.ink
                                    isDropSpot: true
                                }
                            }
                        }
                    }
                }
            }
            Label {
                text: "Drag apps in or out. Right-click for more."
                color: Theme.inkSoft
                font.pixelSize: Theme.fontCaption
            }
        }
    }
}
