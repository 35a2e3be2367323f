import QtQuick
import Velloray

// A drop handler with a fixed target: a Dock or open-folder cell (before that item), the Dock
// bar, the open folder and the add-page tile (at their end), the Shelf section.
DropArea {
    id: spot

    required property AppModel appModel
    property string targetContainer
    property string targetBefore: ""
    property string targetOnto: ""
    readonly property bool targeted: containsDrag && appModel.canvas.dragActive

    keys: ["text/plain"]

    onEntered: drag => {
        if (!appModel.canvas.dragActive) {
            drag.accepted = false;
            return;
        }
        drag.accepted = true;
        appModel.canvas.setDropTarget(targetContainer, targetBefore, targetOnto);
    }
    onPositionChanged: drag => drag.accepted = appModel.canvas.dragActive
    onExited: appModel.canvas.leaveDropTarget(targetContainer, targetBefore, targetOnto)
    onDropped: drop => {
        if (!appModel.canvas.dragActive)
            return;
        appModel.canvas.setDropTarget(targetContainer, targetBefore, targetOnto);
        appModel.canvas.performDrop();
        drop.accept(Qt.MoveAction);
    }
}
