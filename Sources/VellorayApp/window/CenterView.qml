import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velloray

// The centre card's content, by the model's phase. Only the current phase's view exists: the
// window starts faster, and a device's pages are not kept behind the welcome view.
Item {
    id: center

    required property AppModel appModel
    // Where the pages' zoom is kept across launches.
    property WindowSettings windowSettings: null
    readonly property int phase: appModel.session.phase

    function focusSearch() {
        // The loaded view is an inline component, which the linter sees only as an Item.
        if (readyView.item)
            readyView.item.focusSearch() // qmllint disable type
    }

    Loader {
        anchors.fill: parent
        active: center.phase === DeviceSession.Phase.Welcome
        sourceComponent: WelcomeView {
            appModel: center.appModel
        }
    }

    Loader {
        anchors.fill: parent
        active: center.phase === DeviceSession.Phase.Loading
        sourceComponent: Item {
            ColumnLayout {
                objectName: "loading"
                anchors.centerIn: parent
                spacing: Theme.spacingLarge

                ProgressSpinner {
                    size: 28
                    Layout.alignment: Qt.AlignHCenter
                }
                Label {
                    text: "Reading your home screen…"
                    font.pixelSize: 16
                    font.weight: Font.DemiBold
                    color: Theme.ink
                    Layout.alignment: Qt.AlignHCenter
                }
                Label {
                    text: "Nothing on the device is changed."
                    font.pixelSize: Theme.fontFootnote
                    color: Theme.inkSoft
                    Layout.alignment: Qt.AlignHCenter
                }
            }
        }
    }

    Loader {
        anchors.fill: parent
        active: center.phase === DeviceSession.Phase.Failed
        sourceComponent: Item {
            ColumnLayout {
                objectName: "failed"
                anchors.centerIn: parent
                width: Math.min(parent.width - 48, 460)
                spacing: Theme.spacingLarge

                SymbolIcon {
                    name: "cable.connector.slash"
                    size: 40
                    color: Theme.inkSoft
                    Layout.alignment: Qt.AlignHCenter
                }
                Label {
                    text: "Couldn't read this device"
                    font.pixelSize: 18
                    font.weight: Font.Bold
                    color: Theme.ink
                    Layout.alignment: Qt.AlignHCenter
                }
                Label {
                    text: center.appModel.session.failureMessage
                    font.pixelSize: Theme.fontBody
                    color: Theme.inkSoft
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    Layout.fillWidth: true
                }
                PillButton {
                    objectName: "tryAgainButton"
                    text: "Try again"
                    Layout.alignment: Qt.AlignHCenter
                    onClicked: center.appModel.reload()
                }
            }
        }
    }

    // Ready: the header, the canvas with the Dock, and over it the banner and the toolbar.
    Loader {
        id: readyView
        anchors.fill: parent
        active: center.phase === DeviceSession.Phase.Ready
        sourceComponent: Item {
            objectName: "ready"

            function focusSearch() { header.focusSearch() }

            HeaderView {
                id: header
                appModel: center.appModel
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.margins: 18
                anchors.topMargin: 16
            }

            PagesCanvas {
                id: canvas
                appModel: center.appModel
                windowSettings: center.windowSettings
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: header.bottom
                anchors.bottom: parent.bottom
                anchors.topMargin: Theme.spacingXLarge
            }

            // Notices stand over the top margin of the pages, clear of the header's search and
            // of the page headers' menus.
            readonly property real noticeY: canvas.y + 36

            // With two or more items selected and no notice, the selection hint.
            Rectangle {
                readonly property string hint: WindowRules.selectionHint(
                    center.appModel.canvas.selection.length, center.appModel.notice.text !== "")
                visible: hint !== ""
                anchors.horizontalCenter: parent.horizontalCenter
                y: parent.noticeY
                width: Math.min(hintText.implicitWidth + 28, parent.width - 40)
                height: 28
                radius: height / 2
                color: Theme.cardRaised
                border.color: Theme.hairline
                Label {
                    id: hintText
                    objectName: "selectionHint"
                    anchors.centerIn: parent
                    width: Math.min(implicitWidth, parent.width - 20)
                    elide: Text.ElideRight
                    text: parent.hint
                    font.pixelSize: Theme.fontFootnote
                    color: Theme.ink
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }

            FloatingToolbar {
                appModel: center.appModel
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 16
                // Never wider than the card: with the chips open in a narrow window it shrinks a
                // little rather than losing the Apply button.
                scale: Math.min(1, (parent.width - 40) / implicitWidth)
                transformOrigin: Item.Bottom
            }
        }
    }

    // The notice banner, in every phase: a notice about a device that went away or a draft
    // that was set aside matters on the welcome view as much as on the pages.
    Rectangle {
        id: banner
        objectName: "noticeBanner"
        readonly property bool shown: center.appModel.notice.text !== ""
        readonly property real restY: readyView.item ? readyView.item.noticeY : 16 // qmllint disable type
        anchors.horizontalCenter: parent.horizontalCenter
        y: shown ? restY : restY - 14
        opacity: shown ? 1 : 0
        visible: opacity > 0
        Behavior on y { NumberAnimation { duration: Theme.springDuration; easing.type: Easing.OutBack } }
        Behavior on opacity { NumberAnimation { duration: 200 } }
        width: Math.min(noticeText.implicitWidth + 32, parent.width - 40)
        height: 30
        radius: height / 2
        color: Theme.accent
        Accessible.role: Accessible.AlertMessage
        Accessible.name: center.appModel.notice.text
        Label {
            id: noticeText
            anchors.centerIn: parent
            width: Math.min(implicitWidth, parent.width - 24)
            elide: Text.ElideRight
            text: center.appModel.notice.text
            // The on-accent ink: white on the yellow accent cannot be read.
            color: Theme.onAccent
            font.pixelSize: Theme.fontFootnote
            font.weight: Font.DemiBold
        }
        ToolTip.visible: noticeHover.hovered && noticeText.truncated
        ToolTip.text: center.appModel.notice.text
        ToolTip.delay: Theme.toolTipDelay
        HoverHandler {
            id: noticeHover
            onHoveredChanged: center.appModel.notice.hovered = hovered
        }
    }
}
