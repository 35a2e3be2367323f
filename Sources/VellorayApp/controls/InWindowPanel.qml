import QtQuick
import Velloray

// A panel over the whole window: a dimming scrim and a card in the middle holding `content`.
// A click on the scrim runs dismiss(), as does the window's Escape handler; the owner decides
// with `dismissible` whether that closes anything (a running apply stays). Given no size, it
// takes the card's, so a host that draws its own scrim can centre it.
Item {
    id: panel

    // Whether the panel is up; it fades and scales in and out.
    property bool shown: false
    property bool dismissible: true
    // The card's width; its height follows the content, up to the window's.
    property real cardWidth: 460
    default property alias content: body.data

    // The owner closes the panel here.
    signal dismissRequested()

    function dismiss() {
        if (panel.shown && panel.dismissible)
            panel.dismissRequested()
    }

    implicitWidth: cardWidth
    implicitHeight: cardFrame.height
    visible: opacity > 0
    opacity: shown ? 1 : 0
    Behavior on opacity {
        NumberAnimation { duration: 180; easing.type: Easing.OutCubic }
    }

    Rectangle {
        objectName: "scrim"
        anchors.fill: parent
        // A host that sizes the panel to the card draws its own scrim.
        visible: panel.width > panel.cardWidth
        color: Theme.shadow
        opacity: 0.28

        MouseArea {
            anchors.fill: parent
            onClicked: panel.dismiss()
        }
    }

    Item {
        id: cardFrame

        readonly property real contentHeight: body.childrenRect.y + body.childrenRect.height
        // Never taller than the window; the content scrolls instead.
        readonly property real cardHeight: Math.min(contentHeight,
                                                    (panel.Window.height || 100000) - 40)

        width: panel.cardWidth
        height: cardHeight
        anchors.centerIn: parent
        scale: panel.shown ? 1 : 0.96
        Behavior on scale {
            NumberAnimation { duration: 180; easing.type: Easing.OutCubic }
        }
        // Only a panel on screen changes width smoothly; one that opens takes its width at once.
        Behavior on width {
            enabled: panel.visible
            NumberAnimation { duration: 180; easing.type: Easing.OutCubic }
        }

        // The shadow: black at 30 %, about 30 points soft, 14 points down; rings of falling
        // opacity stand in for a blur, which the software renderer cannot draw.
        Repeater {
            model: 10
            Rectangle {
                required property int index
                readonly property real spread: (index + 1) * 3
                x: -spread
                y: 14 - spread
                width: cardFrame.width + 2 * spread
                height: cardFrame.height + 2 * spread
                radius: 22 + spread
                color: Theme.shadow
                opacity: 0.3 / 10 * (1 - index / 10) * 1.8
            }
        }

        Rectangle {
            id: card
            objectName: "card"
            anchors.fill: parent
            radius: 22
            color: Theme.card
            border.width: 1
            border.color: Theme.cardRim
            clip: true

            // Clicks on the card stay on the card.
            MouseArea {
                anchors.fill: parent
                onWheel: (wheel) => wheel.accepted = false
            }

            Flickable {
                anchors.fill: parent
                contentWidth: width
                contentHeight: cardFrame.contentHeight
                interactive: contentHeight > height
                boundsBehavior: Flickable.StopAtBounds

                Item {
                    id: body
                    width: cardFrame.width
                    height: cardFrame.contentHeight
                }
            }
        }
    }
}
