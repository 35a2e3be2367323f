import QtQuick
import QtQuick.Controls
import Velloray

// Copies `copyText` through the sheet's state; reads "Copied" while it was the last one used.
// Accessible by its caption, with what it copies as the description.
PanelButton {
    id: button

    required property AgentsSheetState sheetState
    required property string copyID
    property string copyText
    // What it copies, for accessibility ("sentence" or a set-up's name).
    property string what: copyID
    property bool prominent: false

    text: button.sheetState.caption(button.sheetState.copied, button.copyID)
    accent: prominent
    semibold: true
    fontSize: prominent ? 13 : 11
    implicitHeight: prominent ? 32 : 24
    implicitWidth: Math.max(prominent ? 84 : 64, contentItem.implicitWidth + 24)
    Accessible.description: button.what
    onClicked: button.sheetState.copy(button.copyID, button.copyText)
}
