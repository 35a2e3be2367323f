import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velloray

// The Shelf and the App Library.
Rectangle {
    id: panel

    required property AppModel appModel

    color: Theme.card
    radius: 14

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 12
        spacing: 8

        Label {
            text: "Shelf"
            font.bold: true
            color: Theme.ink
        }
        Label {
            visible: shelfList.count === 0
            text: "Park apps here while you decide where they go."
            color: Theme.inkSoft
            font.pixelSize: 11
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        ListView {
            id: shelfList
            model: panel.appModel.shelf
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(contentHeight, 160)
            clip: true
            delegate: Label {
                required property string name
                text: name
                color: Theme.ink
                font.pixelSize: 12
            }
        }

        Label {
            text: "App Library"
            font.bold: true
            color: Theme.ink
            Layout.topMargin: 8
        }
        Label {
            visible: libraryList.count === 0
            text: "Every app has a spot on a page. Drag an app here to keep it only in the App Library."
            color: Theme.inkSoft
            font.pixelSize: 11
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        ListView {
            id: libraryList
            model: panel.appModel.library
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            delegate: Label {
                required property string name
                text: name
                color: Theme.ink
                font.pixelSize: 12
            }
        }
    }
}
