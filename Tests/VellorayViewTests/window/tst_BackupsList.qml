import QtQuick
import QtTest
import Velloray
import VellorayTest

// The sidebar's backups: a row per backup with its date line and "n pages · m items", whose
// "Restore" works only where something may be written; the sample shows none.
TestCase {
    id: testCase

    name: "BackupsList"
    width: 300
    height: 500
    visible: true
    when: windowShown

    property AppModel model

    Component {
        id: listComponent
        BackupsList {
            width: testCase.width
        }
    }

    function findAll(root, accept) {
        var found = [];
        var stack = [root];
        while (stack.length > 0) {
            var item = stack.pop();
            if (accept(item))
                found.push(item);
            for (var i = item.children.length - 1; i >= 0; --i)
                stack.push(item.children[i]);
        }
        return found;
    }
    function restoreButtons(root) {
        return findAll(root, function(item) { return item.objectName === "restoreButton"; });
    }
    function shownText(root, text) {
        return findAll(root, function(item) { return item.visible && item.text === text; }).length > 0;
    }

    function cleanup() {
        if (model)
            ViewTest.release(model);
        model = null;
    }

    function test_sampleHasNoBackupToRestore() {
        model = ViewTest.sampleModel();
        var list = createTemporaryObject(listComponent, testCase, {appModel: model});
        verify(shownText(list, "No backups yet"));
        compare(restoreButtons(list).filter(function(b) { return b.enabled; }).length, 0);
    }

    function test_anApplyLeavesARestorableBackup() {
        model = ViewTest.simulatorModel("iphone-ios17.json");
        var list = createTemporaryObject(listComponent, testCase, {appModel: model});
        tryCompare(model.session, "phase", DeviceSession.Phase.Ready, 20000);
        verify(model.applyController.canWrite);
        compare(restoreButtons(list).length, 0);
        model.editor.arrangeAlphabetically();
        model.applyController.openApplySheet();
        model.applyController.confirmApply();
        tryCompare(model.applyController, "applyStage", ApplyController.ApplyStage.Done, 30000);
        tryVerify(function() { return restoreButtons(list).length === 1; }, 20000);
        var restore = restoreButtons(list)[0];
        verify(restore.enabled);
        var row = restore.parent;
        compare(row.Accessible.name, WindowRules.backupDateText(row.date));
        // The line shows the time; the tooltip and the screen reader get the whole date.
        verify(shownText(list, WindowRules.backupRowText(row.date)));
        compare(row.fullDateText, WindowRules.backupFullDateText(row.date));
        verify(shownText(list, WindowRules.backupSummary(row.pageCount, row.itemCount)));
        verify(!shownText(list, "No backups yet"));
    }
}
