import QtQuick
import QtTest
import Velloray
import VellorayTest

// The apply panel over a window-sized host, on the sample.
Item {
    id: root
    width: 1200
    height: 800

    Component {
        id: hostComponent
        PanelHost {
            anchors.fill: parent
        }
    }

    TestCase {
        name: "ApplyPanel"
        when: windowShown

        property AppModel model
        property PanelHost host

        function init() {
            model = ViewTest.sampleModel()
            host = createTemporaryObject(hostComponent, root, { appModel: model })
        }

        function cleanup() {
            ViewTest.release(model)
        }

        function openSheet() {
            model.applyFlow.openApplySheet()
            tryCompare(host.applyPanel, "opacity", 1)
        }

        function test_theSampleWithoutChangesCannotApply() {
            // The card opens at its width, without growing from the last panel's.
            model.applyFlow.openApplySheet()
            compare(findChild(host.applyPanel, "card").width, 760)
            openSheet()
            const primary = findChild(host, "primaryButton")
            compare(primary.text, "Apply to sample")
            verify(!primary.enabled)
            compare(findChild(host, "summary").text, "No changes")
            mouseClick(primary)
            compare(host.applyPanel.panelState.stage, "confirm")
        }

        function test_aChangeEnablesApplyAndShowsTheSummary() {
            model.arrangeAlphabetically()
            openSheet()
            verify(findChild(host, "primaryButton").enabled)
            verify(findChild(host, "summary").text !== "No changes")
            verify(!findChild(host, "issuesBox").visible)
        }

        function test_theScrimAndEscapeCloseTheConfirmPanel() {
            openSheet()
            mouseClick(host, 8, 8)
            verify(!model.applyFlow.applySheetOpen)
            tryCompare(host.applyPanel, "visible", false)

            openSheet()
            // A click on the card itself leaves it open.
            mouseClick(findChild(host.applyPanel, "card"), 30, 30)
            verify(model.applyFlow.applySheetOpen)
            keyClick(Qt.Key_Escape)
            verify(!model.applyFlow.applySheetOpen)
        }

        function test_theRunningPanelCannotBeClosed() {
            model.arrangeAlphabetically()
            openSheet()
            model.applyFlow.confirmApply()
            compare(host.applyPanel.panelState.stage, "running")
            verify(!host.applyPanel.dismissible)
            host.applyPanel.dismiss()
            host.closeTopmost()
            // Whatever the walk-through reached meanwhile, the sheet is still open.
            verify(model.applyFlow.applySheetOpen)
            tryCompare(host.applyPanel.panelState, "stage", "done")
            mouseClick(findChild(host, "doneButton"))
            verify(!model.applyFlow.applySheetOpen)
        }

        function test_theButtonsAreNamedForAccessibility() {
            openSheet()
            compare(findChild(host, "cancelButton").Accessible.name, "Cancel")
            compare(findChild(host, "primaryButton").Accessible.name, "Apply to sample")
        }
    }
}
