import QtQuick
import QtQuick.Controls
import Velloray

// One item wherever it stands: its icon (or folder tile) and label, with the shared item
// behaviour; a folder opens in a popover on a plain click.
ItemInteraction {
    id: cell

    property real iconSize: 60
    property bool showLabel: true
    property color labelColor: Theme.onWallpaper
    property bool isDropSpot: false
    // The model holds which folder's popover is open, so that the window's Escape can close it.
    readonly property bool showingFolder: appModel.canvas.openFolder !== "" && appModel.canvas.openFolder === itemId
    // The popover exists from its opening until it has closed (and given back its name field).
    property bool popoverMade: false
    onShowingFolderChanged: {
        if (showingFolder)
            popoverMade = true
    }
    // A folder leaving with its popover open takes the popover along: nothing is left open
    // that a later folder with the same id would show again.
    Component.onDestruction: {
        if (appModel && showingFolder)
            appModel.canvas.openFolder = ""
    }

    readonly property real labelSize: CanvasRules.labelSize(iconSize)

    width: Math.max(iconSize, showLabel ? Math.min(label.implicitWidth, 1.22 * iconSize) : 0)
    height: iconSize + (showLabel ? 3 + label.height : 0)
    clickAction: facts.kind === "folder" ? function() { cell.appModel.canvas.openFolder = cell.itemId; }
                                         : null

    Accessible.role: Accessible.Button
    Accessible.name: facts.label
    Accessible.selectable: true
    Accessible.selected: selected
    Accessible.onPressAction: appModel.canvas.click(itemId, false)
    // The name in full where the cell does not show it: in the Dock, which shows no labels, and
    // under an icon whose label is cut short.
    ToolTip.visible: hovered && (!showLabel || label.truncated)
    ToolTip.text: facts.label
    ToolTip.delay: Theme.toolTipDelay

    // A cell makes only the face it shows: a folder tile makes nine miniature icons.
    readonly property Component face: facts.kind === "folder" ? folderFace : iconFace
    Component {
        id: iconFace
        AppIconView {
            appModel: cell.appModel
            identifier: cell.facts.kind === "other" ? "" : cell.facts.identifier
            name: cell.facts.name
            size: cell.iconSize
        }
    }
    Component {
        id: folderFace
        FolderTileView {
            appModel: cell.appModel
            facts: cell.facts
            size: cell.iconSize
        }
    }

    dragVisual: Component {
        Item {
            Loader {
                anchors.horizontalCenter: parent.horizontalCenter
                sourceComponent: cell.face
            }
        }
    }

    Item {
        width: cell.width
        height: cell.height

        Loader {
            id: tile
            anchors.horizontalCenter: parent.horizontalCenter
            sourceComponent: cell.face
        }
        Text {
            id: label
            visible: cell.showLabel
            y: cell.iconSize + 3
            width: Math.min(implicitWidth, 1.22 * cell.iconSize)
            anchors.horizontalCenter: parent.horizontalCenter
            text: cell.facts.label
            color: cell.labelColor
            font.pixelSize: cell.labelSize
            font.weight: Font.Medium
            elide: Text.ElideRight
            maximumLineCount: 1
            horizontalAlignment: Text.AlignHCenter
            // A small dark shadow keeps white labels legible over the wallpaper.
            style: cell.labelColor === Theme.onWallpaper ? Text.Raised : Text.Normal
            styleColor: Theme.labelShadow
        }
    }

    SpotDropDelegate {
        enabled: cell.isDropSpot
        anchors.fill: parent
        appModel: cell.appModel
        targetContainer: cell.container
        targetBefore: cell.itemId
    }

    // The open folder's popover exists only while it is open: most cells are no folder, and a
    // popover kept by each would cost more to make than the cell itself.
    Loader {
        active: cell.popoverMade
        sourceComponent: Popup {
            id: folderPopup
            parent: tile
            x: (tile.width - width) / 2
            y: tile.height + 8
            padding: 16
            // Escape is the window's (it closes the topmost thing, an in-window panel first),
            // whether or not the popover holds the keyboard focus.
            closePolicy: Popup.CloseOnPressOutsideParent
            background: Rectangle {
                color: Theme.card
                radius: 16
                border.color: Theme.hairline
            }
            // Open while the model says so; closing itself (a click outside) clears that below.
            visible: cell.showingFolder
            onClosed: {
                if (detail.item)
                    (detail.item as FolderDetailView).commitName();
                if (cell.appModel.canvas.openFolder === cell.itemId)
                    cell.appModel.canvas.openFolder = "";
                // Not from inside its own signal: this unloads the popover.
                Qt.callLater(() => cell.popoverMade = false);
            }
            // Loaded by its address: an open folder's cells are item cells themselves.
            Loader {
                id: detail
                Component.onCompleted: setSource(Qt.resolvedUrl("FolderDetailView.qml"), {
                    appModel: cell.appModel,
                    folderID: cell.itemId
                })
            }
            Connections {
                target: detail.item
                function onGone() {
                    folderPopup.close();
                }
            }
        }
    }
}
