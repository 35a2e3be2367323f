import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velloray

// The devices and backups: with names (expanded) or as a rail of symbols (collapsed).
Rectangle {
    id: sidebar

    required property AppModel appModel
    // Whether names show; the window decides (the setting, or collapsed when too narrow).
    property bool showsNames: false
    property bool showingBackups: false
    readonly property bool popoverOpen: backupsPopover.opened

    signal toggleRequested()

    function closePopover() { backupsPopover.close() }

    color: Theme.card
    radius: 18
    clip: true

    readonly property deviceRowText sample: WindowRules.sampleRow

    // Expanded.
    ColumnLayout {
        visible: sidebar.showsNames
        anchors.fill: parent
        anchors.margins: Theme.spacingXLarge
        spacing: Theme.spacingTiny

        RowLayout {
            spacing: 9
            Layout.bottomMargin: Theme.spacingLarge
            LogoMark {}
            Label {
                text: "Velloray"
                font.pixelSize: 17
                font.weight: Font.Bold
                color: Theme.ink
            }
        }
        Label {
            text: "Devices"
            font.pixelSize: Theme.fontCaption
            font.weight: Font.DemiBold
            color: Theme.inkSoft
            Layout.leftMargin: Theme.spacingTiny
        }
        Repeater {
            model: sidebar.appModel.session.devices
            delegate: DeviceRow {
                objectName: "deviceRow"
                required property string deviceId
                required property var model
                name: model.name
                subtitle: model.subtitle
                symbol: model.symbol
                hasProblem: model.hasProblem
                selected: sidebar.appModel.session.selectedID === deviceId
                onClicked: sidebar.appModel.select(deviceId)
                Layout.fillWidth: true
            }
        }
        DeviceRow {
            objectName: "sampleRow"
            deviceId: sidebar.sample.deviceId
            name: sidebar.sample.name
            subtitle: sidebar.sample.subtitle
            symbol: sidebar.sample.symbol
            selected: sidebar.appModel.session.selectedID === deviceId
            onClicked: sidebar.appModel.select(deviceId)
            Layout.fillWidth: true
        }

        AbstractButton {
            id: backupsHeader
            objectName: "backupsButton"
            Layout.fillWidth: true
            Layout.topMargin: Theme.spacingLarge
            implicitHeight: 26
            focusPolicy: Qt.TabFocus
            Accessible.role: Accessible.Button
            Accessible.name: "Backups"
            onClicked: sidebar.showingBackups = !sidebar.showingBackups
            HoverHandler {
                cursorShape: Qt.PointingHandCursor
            }
            FocusRing {
                shown: backupsHeader.visualFocus
                targetRadius: 6
            }
            contentItem: RowLayout {
                spacing: Theme.spacingTiny
                Label {
                    text: "Backups"
                    font.pixelSize: Theme.fontCaption
                    font.weight: Font.DemiBold
                    color: Theme.inkSoft
                    Layout.leftMargin: Theme.spacingTiny
                    Layout.fillWidth: true
                }
                SymbolIcon {
                    name: sidebar.showingBackups ? "chevron.down" : "chevron.right"
                    size: 15
                    color: Theme.inkSoft
                }
            }
        }
        ScrollView {
            visible: sidebar.showingBackups
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: availableWidth
            BackupsList {
                appModel: sidebar.appModel
                width: parent.width
            }
        }
        Item {
            visible: !sidebar.showingBackups
            Layout.fillHeight: true
        }

        Button {
            id: agentsButton
            objectName: "agentsButton"
            text: "AI agents"
            focusPolicy: Qt.TabFocus
            Layout.fillWidth: true
            Accessible.name: text
            flat: true
            font.pixelSize: Theme.fontBody
            onClicked: sidebar.appModel.agents.showingAgents = true
            HoverHandler {
                cursorShape: Qt.PointingHandCursor
            }
            FocusRing {
                shown: agentsButton.visualFocus
                targetRadius: 6
            }
            contentItem: RowLayout {
                spacing: Theme.spacingMedium
                SymbolIcon {
                    name: "bubble.left.and.text.bubble.right"
                    size: 18
                }
                Label {
                    text: agentsButton.text
                    font: agentsButton.font
                    color: Theme.ink
                    Layout.fillWidth: true
                }
            }
        }
        RowLayout {
            spacing: Theme.spacingSmall
            Layout.fillWidth: true
            Layout.leftMargin: Theme.spacingTiny
            SymbolIcon {
                name: "lock.fill"
                size: 13
                color: Theme.inkSoft
            }
            Label {
                text: WindowRules.privacyNote
                font.pixelSize: Theme.fontCaption
                color: Theme.inkSoft
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
            IconButton {
                objectName: "sidebarToggle"
                symbol: "sidebar.left"
                help: "Show icons only"
                tint: Theme.inkSoft
                onClicked: sidebar.toggleRequested()
            }
        }
    }

    // Collapsed: the rail.
    ColumnLayout {
        visible: !sidebar.showsNames
        anchors.fill: parent
        anchors.topMargin: Theme.spacingXLarge
        anchors.bottomMargin: Theme.spacingXLarge
        spacing: Theme.spacingSmall

        LogoMark {
            Layout.alignment: Qt.AlignHCenter
            Layout.bottomMargin: Theme.spacingLarge
        }
        Repeater {
            model: sidebar.appModel.session.devices
            delegate: DeviceRow {
                objectName: "deviceRow"
                required property string deviceId
                required property var model
                compact: true
                name: model.name
                subtitle: model.subtitle
                symbol: model.symbol
                hasProblem: model.hasProblem
                selected: sidebar.appModel.session.selectedID === deviceId
                onClicked: sidebar.appModel.select(deviceId)
                Layout.alignment: Qt.AlignHCenter
            }
        }
        DeviceRow {
            objectName: "sampleRow"
            compact: true
            deviceId: sidebar.sample.deviceId
            name: sidebar.sample.name
            subtitle: sidebar.sample.subtitle
            symbol: sidebar.sample.symbol
            selected: sidebar.appModel.session.selectedID === deviceId
            onClicked: sidebar.appModel.select(deviceId)
            Layout.alignment: Qt.AlignHCenter
        }
        Item {
            Layout.fillHeight: true
        }
        IconButton {
            id: backupsButton
            objectName: "backupsButton"
            symbol: "clock.arrow.circlepath"
            help: "Backups"
            Layout.alignment: Qt.AlignHCenter
            onClicked: backupsPopover.opened ? backupsPopover.close() : backupsPopover.open()
        }
        IconButton {
            objectName: "agentsButton"
            symbol: "bubble.left.and.text.bubble.right"
            help: "AI agents"
            Layout.alignment: Qt.AlignHCenter
            onClicked: sidebar.appModel.agents.showingAgents = true
        }
        IconButton {
            objectName: "sidebarToggle"
            symbol: "sidebar.left"
            help: "Show names"
            tint: Theme.inkSoft
            Layout.alignment: Qt.AlignHCenter
            onClicked: sidebar.toggleRequested()
        }
    }

    Popup {
        id: backupsPopover
        parent: backupsButton
        x: backupsButton.width + 10
        y: backupsButton.height - height
        width: 260
        padding: Theme.spacingXLarge
        // Escape is the window's: it closes the topmost thing.
        closePolicy: Popup.CloseOnPressOutsideParent
        background: Rectangle {
            radius: 14
            color: Theme.card
            border.color: Theme.hairline
        }
        contentItem: ColumnLayout {
            spacing: Theme.spacingMedium
            Label {
                text: "Backups"
                font.pixelSize: Theme.fontBody
                font.weight: Font.DemiBold
                color: Theme.ink
            }
            BackupsList {
                appModel: sidebar.appModel
                Layout.fillWidth: true
            }
        }
    }
}
