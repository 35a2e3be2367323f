import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velloray

// A menu entry that shows its key on the right, as desktop menus do. The key itself is handled
// elsewhere (a window shortcut or the entry's action); this only tells the person about it.
MenuItem {
    id: entry

    property string keys

    contentItem: RowLayout {
        spacing: 24
        Label {
            text: entry.text
            font: entry.font
            color: entry.enabled ? Theme.ink : Theme.inkSoft
            Layout.fillWidth: true
        }
        Label {
            visible: entry.keys !== ""
            text: entry.keys
            font: entry.font
            color: Theme.inkSoft
        }
    }
}
