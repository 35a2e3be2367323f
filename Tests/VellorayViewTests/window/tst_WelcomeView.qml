import QtQuick
import QtTest
import Velloray
import VellorayTest

// The welcome view with a device that cannot be read attached: its problem card replaces
// "Waiting for a device…". The devices are the simulator's.
TestCase {
    id: testCase

    name: "WelcomeView"
    width: 1100
    height: 760
    visible: true
    when: windowShown

    property AppModel model

    Component {
        id: welcomeComponent
        WelcomeView {
            width: testCase.width
            height: testCase.height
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
    function shownText(root, text) {
        return findAll(root, function(item) {
            if (item.text !== text)
                return false;
            for (var p = item; p; p = p.parent)
                if (!p.visible)
                    return false;
            return true;
        }).length > 0;
    }

    function cleanup() {
        if (model)
            ViewTest.release(model);
        model = null;
    }

    function test_problemDeviceShowsItsCard_data() {
        return [
            {tag: "locked", scenario: "locked.json", title: "Unlock your device", button: false},
            {tag: "waiting for Trust", scenario: "trust-pending.json",
             title: "Tap Trust on your device", button: true},
            {tag: "trust expired", scenario: "trust-expired.json",
             title: "Trust this computer again", button: true},
        ];
    }
    function test_problemDeviceShowsItsCard(data) {
        model = ViewTest.simulatorModel(data.scenario);
        var view = createTemporaryObject(welcomeComponent, testCase, {appModel: model});
        verify(shownText(view, "Waiting for a device…"));
        tryVerify(function() { return shownText(view, data.title); }, 20000, data.title);
        verify(!shownText(view, "Waiting for a device…"));
        compare(shownText(view, "Open Files"), data.button);
        compare(model.session.phase, DeviceSession.Phase.Welcome);
        verify(shownText(view, "Explore a sample iPhone"));
    }
}
