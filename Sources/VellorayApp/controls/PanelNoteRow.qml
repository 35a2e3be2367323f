import QtQuick
import QtQuick.Layouts
import Velloray

// A note: a symbol in its own column and a wrapped text beside it, aligned at the top.
RowLayout {
    id: row

    property string symbol
    property alias text: label.text
    property color symbolColor: Theme.inkSoft
    property int fontSize: 12

    spacing: Theme.spacingLarge

    Item {
        Layout.preferredWidth: 18
        Layout.preferredHeight: icon.implicitHeight
        Layout.alignment: Qt.AlignTop
        SymbolIcon {
            id: icon
            anchors.horizontalCenter: parent.horizontalCenter
            name: row.symbol
            size: 14
            color: row.symbolColor
        }
    }
    Text {
        id: label
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignTop
        wrapMode: Text.Wrap
        font.pixelSize: row.fontSize
        color: Theme.ink
    }
}
