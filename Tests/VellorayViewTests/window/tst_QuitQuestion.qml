import QtQuick
import QtTest
import Velloray
import VellorayTest

// Quitting while a write to the device runs asks first; otherwise it goes ahead at once.
Item {
    id: root
    width: 1200
    height: 800

    Component {
        id: questionComponent
        QuitQuestion {
            anchors.fill: parent
        }
    }

    SignalSpy {
        id: quitSpy
        signalName: "quitConfirmed"
    }

    TestCase {
        id: testCase
        name: "QuitQuestion"
        when: windowShown

        property AppModel model

        function cleanup() {
            quitSpy.clear()
            ViewTest.release(model)
        }

        function test_aQuitDuringAWriteAsksFirst() {
            model = ViewTest.simulatorModel("iphone-ios17.json")
            const question = createTemporaryObject(questionComponent, root, { appModel: model })
            quitSpy.target = question
            tryCompare(model.session, "phase", DeviceSession.Phase.Ready, 20000)
            // Nothing is being written: quitting needs no question.
            verify(model.requestQuit())
            verify(!question.shown)

            model.editor.arrangeAlphabetically()
            model.applyController.openApplySheet()
            model.applyController.confirmApply()
            // The device settles for seconds between writing and reading back.
            verify(model.applyController.writing)
            verify(!model.requestQuit())
            tryCompare(question, "opacity", 1)
            compare(findChild(question, "quitQuestion").text,
                    "Velloray is writing to your iPhone. Quit anyway?")

            mouseClick(findChild(question, "keepWritingButton"))
            verify(!model.askingToQuit)
            compare(quitSpy.count, 0)

            verify(!model.requestQuit())
            tryCompare(question, "opacity", 1)
            mouseClick(findChild(question, "quitAnywayButton"))
            compare(quitSpy.count, 1)

            // Once the write is over, quitting goes ahead without asking.
            tryCompare(model.applyController, "writing", false, 30000)
            verify(model.requestQuit())
        }
    }
}
