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
        property AppModel spareModel
        property PanelHost host

        function init() {
            model = ViewTest.sampleModel()
            host = createTemporaryObject(hostComponent, root, { appModel: model })
        }

        function cleanup() {
            ViewTest.release(model)
            if (spareModel)
                ViewTest.release(spareModel)
            spareModel = null
        }

        // A screen reader reads every text of the stage, not only its heading and button.
        function verifyReadAloud(texts) {
            var names = ViewTest.accessibleNames(host.applyPanel)
            for (var i = 0; i < texts.length; ++i)
                verify(names.indexOf(texts[i]) >= 0, "not read: " + texts[i] + " in " + names.join(" | "))
        }

        function openSheet() {
            model.applyController.openApplySheet()
            tryCompare(host.applyPanel, "opacity", 1)
        }

        function test_theSampleWithoutChangesCannotApply() {
            // The card opens at its width, without growing from the last panel's.
            model.applyController.openApplySheet()
            compare(findChild(host.applyPanel, "card").width, 760)
            openSheet()
            const primary = findChild(host, "primaryButton")
            compare(primary.text, "Apply to sample")
            verify(!primary.enabled)
            compare(findChild(host, "summary").text, "No changes")
            mouseClick(primary)
            compare(host.applyPanel.panelState.stage, ApplyController.ApplyStage.Confirm)
        }

        function test_aChangeEnablesApplyAndShowsTheSummary() {
            model.editor.arrangeAlphabetically()
            openSheet()
            verify(findChild(host, "primaryButton").enabled)
            verify(findChild(host, "summary").text !== "No changes")
            verify(!findChild(host, "issuesBox").visible)
        }

        function test_theScrimAndEscapeCloseTheConfirmPanel() {
            openSheet()
            mouseClick(host, 8, 8)
            verify(!model.applyController.applySheetOpen)
            tryCompare(host.applyPanel, "visible", false)

            openSheet()
            // A click on the card itself leaves it open.
            mouseClick(findChild(host.applyPanel, "card"), 30, 30)
            verify(model.applyController.applySheetOpen)
            keyClick(Qt.Key_Escape)
            verify(!model.applyController.applySheetOpen)
        }

        function test_theRunningPanelCannotBeClosed() {
            model.editor.arrangeAlphabetically()
            openSheet()
            model.applyController.confirmApply()
            compare(host.applyPanel.panelState.stage, ApplyController.ApplyStage.Running)
            verify(!host.applyPanel.dismissible)
            host.applyPanel.dismiss()
            host.closeTopmost()
            // Whatever the walk-through reached meanwhile, the sheet is still open.
            verify(model.applyController.applySheetOpen)
            tryCompare(host.applyPanel.panelState, "stage", ApplyController.ApplyStage.Done)
            mouseClick(findChild(host, "doneButton"))
            verify(!model.applyController.applySheetOpen)
        }

        function test_theDoneStageIsReadWhole() {
            model.editor.arrangeAlphabetically()
            openSheet()
            model.applyController.confirmApply()
            tryCompare(host.applyPanel.panelState, "stage", ApplyController.ApplyStage.Done, 20000)
            var state = host.applyPanel.panelState
            verifyReadAloud([state.doneTitle, state.doneExplanation, "Done"])
        }

        function test_theFailedStageIsReadWhole() {
            // The old host keeps its sample model until cleanup.
            spareModel = model
            model = ViewTest.simulatorModel("iphone-ios17.json")
            host = createTemporaryObject(hostComponent, root, { appModel: model })
            tryCompare(model.session, "phase", DeviceSession.Phase.Ready, 20000)
            model.editor.arrangeAlphabetically()
            openSheet()
            verify(ViewTest.lockDevice(model))
            model.applyController.confirmApply()
            tryCompare(host.applyPanel.panelState, "stage", ApplyController.ApplyStage.Failed, 30000)
            var state = host.applyPanel.panelState
            verify(state.failureMessage !== "")
            verifyReadAloud(["That didn't go through", state.failureMessage,
                             "Nothing is lost: if a backup was saved before the error, it's under Backups, and your draft is still here.",
                             "Close"])
        }

        function test_theButtonsAreNamedForAccessibility() {
            openSheet()
            compare(findChild(host, "cancelButton").Accessible.name, "Cancel")
            compare(findChild(host, "primaryButton").Accessible.name, "Apply to sample")
        }
    }
}
