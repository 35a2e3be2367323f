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
    readonly property bool targeted: containsDrag && appModel.dragActive

    keys: ["text/plain"]

    onEntered: drag => {
        if (!appModel.dragActive) {
            drag.accepted = false;
            return;
        }
        drag.accepted = true;
        appModel.setDropTarget(targetContainer, targetBefore, targetOnto);
    }
    onPositionChanged: drag => drag.accepted = appModel.dragActive
    onExited: appModel.leaveDropTarget(targetContainer, targetBefore, targetOnto)
    onDropped: drop => {
        if (!appModel.dragActive)
            return;
        appModel.setDropTarget(targetContainer, targetBefore, targetOnto);
        appModel.performDrop();
        drop.accept(Qt.MoveAction);
    }
}
