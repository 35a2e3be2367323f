import QtQuick
import QtTest
import Velloray
import VellorayTest

// The centre of the window on the sample: what the ready phase shows.
TestCase {
    id: testCase

    name: "CenterView"
    width: 1100
    height: 800
    visible: true
    when: windowShown

    property AppModel model

    Component {
        id: paneComponent
        CenterView {
            width: testCase.width
            height: testCase.height
        }
    }

    // Every item under `root` (depth first) for which `accept` holds.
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

    function init() {
        model = ViewTest.sampleModel();
    }

    function cleanup() {
        ViewTest.release(model);
    }

    function test_readySampleShowsEveryPage() {
        compare(model.session.phase, DeviceSession.Phase.Ready);
        var pane = createTemporaryObject(paneComponent, testCase, {appModel: model});
        verify(pane);
        for (var page = 1; page <= model.editor.pageCount; ++page) {
            var title = "Page " + page;
            tryVerify(function() {
                return findAll(pane, function(item) {
                    return item.visible && item.text === title;
                }).length === 1;
            }, 5000, title + " is shown once");
        }
    }

    // A notice raised while no layout shows (the welcome view here) is shown as well, in the
    // on-accent ink that reads on the accent.
    function test_noticeShowsOutsideTheReadyPhase() {
        ViewTest.release(model);
        model = ViewTest.simulatorModel("locked.json");
        var pane = createTemporaryObject(paneComponent, testCase, {appModel: model});
        tryVerify(function() { return model.session.devices.rowCount() > 0; }, 20000);
        compare(model.session.phase, DeviceSession.Phase.Welcome);
        model.notice.hovered = true;  // kept until the test has looked
        model.editor.move(["00000000-0000-4000-8000-000000000000"], "shelf");
        verify(model.notice.text !== "");
        var banner = findAll(pane, function(item) { return item.objectName === "noticeBanner"; })[0];
        tryCompare(banner, "opacity", 1, 3000);
        compare(banner.Accessible.name, model.notice.text);
        var text = findAll(banner, function(item) { return item.text === model.notice.text; })[0];
        compare(String(text.color), String(Theme.onAccent));
        model.notice.hovered = false;
    }
}
