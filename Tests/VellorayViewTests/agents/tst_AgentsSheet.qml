import QtQuick
import QtTest
import Velloray
import VellorayTest

// The agents sheet over a window-sized host, on the sample.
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

    // Reads the clipboard back through an ordinary paste.
    TextEdit {
        id: pasteTarget
        visible: false
    }

    SignalSpy {
        id: agentTool
        target: ViewTest
        signalName: "agentToolFinished"
    }

    TestCase {
        name: "AgentsSheet"
        when: windowShown

        property AppModel model
        property PanelHost host

        function init() {
            model = ViewTest.sampleModel()
            host = createTemporaryObject(hostComponent, root, { appModel: model })
            model.agents.showingAgents = true
            tryCompare(host.agentsSheet, "opacity", 1)
        }

        function cleanup() {
            ViewTest.release(model)
        }

        function clipboardText() {
            pasteTarget.text = ""
            pasteTarget.paste()
            return pasteTarget.text
        }

        function test_aBlankTaskAsksToTidyUp() {
            const field = findChild(host, "taskField")
            compare(field.Accessible.name, "tidy up my home screen")
            field.forceActiveFocus()
            field.selectAll()
            keyClick(Qt.Key_Delete)
            keyClick(Qt.Key_Space)
            compare(host.agentsSheet.sheetState.task, " ")
            compare(findChild(host, "sentence").text,
                    "Use Velloray on my computer to tidy up my home screen. First run \""
                    + host.agentsSheet.sheetState.toolPath
                    + "\" guide in the terminal and follow it.")
            // No preset matches a task of its own.
            compare(host.agentsSheet.sheetState.selectedPreset, -1)
        }

        function test_copiedShowsOnlyOnTheLastButtonUsed() {
            const sentenceButton = findChild(host, "copySentence")
            compare(sentenceButton.Accessible.description, "sentence")
            mouseClick(sentenceButton)
            compare(sentenceButton.text, "Copied")
            compare(clipboardText(), host.agentsSheet.sheetState.sentence)

            mouseClick(findChild(host, "mcpDisclosure"))
            const cursor = findChild(host, "copySetup2")
            verify(cursor !== null)
            compare(cursor.Accessible.description, "Cursor")
            mouseClick(cursor)
            compare(cursor.text, "Copied")
            compare(sentenceButton.text, "Copy")
            compare(clipboardText(), host.agentsSheet.sheetState.setups[2].text)

            // A preset turns every caption back to "Copy".
            mouseClick(findChild(host, "preset1"))
            compare(cursor.text, "Copy")
            compare(sentenceButton.text, "Copy")
            compare(host.agentsSheet.sheetState.selectedPreset, 1)
        }

        function test_withoutAProposalTheFooterIsOnlyDone() {
            verify(!findChild(host, "lastProposal").visible)
            mouseClick(findChild(host, "agentsDone"))
            verify(!model.agents.showingAgents)
        }

        function test_accessOffDimsButCopyStillWorks() {
            const accessSwitch = findChild(host, "accessSwitch")
            compare(accessSwitch.Accessible.name, "Agent access")
            model.agents.agentAccess = true
            mouseClick(accessSwitch)
            verify(!model.agents.agentAccess)
            const sentenceButton = findChild(host, "copySentence")
            compare(sentenceButton.parent.opacity, 0.4)
            mouseClick(sentenceButton)
            compare(sentenceButton.text, "Copied")
            compare(clipboardText(), host.agentsSheet.sheetState.sentence)
            // The socket is really closed: the tool says so.
            const off = askTheTool(["layout"])
            verify(off.output.indexOf("Velloray isn't running") >= 0, off.output)
            verify(off.status !== 0)
            mouseClick(accessSwitch)
            verify(model.agents.agentAccess)
            compare(sentenceButton.parent.opacity, 1)
            const on = askTheTool(["layout"])
            compare(on.status, 0, on.output)
            verify(on.output.indexOf("\"dock\"") >= 0, on.output)
        }

        // velloray-mcp run against this test's model, answered while the event loop runs.
        function askTheTool(args) {
            agentTool.clear()
            ViewTest.runAgentTool(model, args)
            agentTool.wait(30000)
            return {output: agentTool.signalArguments[0][0], status: agentTool.signalArguments[0][1]}
        }

        function test_escapeAndTheScrimClose() {
            keyClick(Qt.Key_Escape)
            verify(!model.agents.showingAgents)
            model.agents.showingAgents = true
            tryCompare(host.agentsSheet, "opacity", 1)
            mouseClick(host, 8, 8)
            verify(!model.agents.showingAgents)
        }
    }
}
