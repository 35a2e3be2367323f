// The floating toolbar's state on a live model: the sample and a scripted device, edited and
// taken back, with what each change tells the toolbar.
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <utility>

#include "Support/FakeDeviceAccess.h"
#include "VellorayApp/model/AppModel.h"
#include "VellorayApp/window/ToolbarState.h"

using namespace Qt::StringLiterals;
using velloray::app::AppModel;
using velloray::app::DeviceSession;
using velloray::app::ToolbarState;
using velloray::app::window::ApplyButton;
using FakeDevices = velloray::apptest::FakeDeviceAccess;

namespace {

// Drives a real AppModel through draft commits, undo, a device poll and a change of selection, and
// checks what a ToolbarState bound to it reports. Edits copy the editor's draft, change the copy
// and commit it whole, so one commit is one undo step. The state is attached with setAppModel and
// from then on follows the model by itself; signal spies show which of its properties were
// announced for a given edit. The model needs a selection, here the sample or a loaded device,
// before a draft can be edited.
void swapFirstTwoDockItems(AppModel& model) {
  auto draft = model.editor()->draft();
  std::swap(draft.layout.dock[0], draft.layout.dock[1]);
  model.editor()->commitDraft(std::move(draft));
}

// The item is copied to the shelf before pop_back removes it, since back() refers to the element
// inside the dock. The dock must not be empty.
void parkLastDockItemOnTheShelf(AppModel& model) {
  auto draft = model.editor()->draft();
  draft.shelf.push_back(draft.layout.dock.back());
  draft.layout.dock.pop_back();
  model.editor()->commitDraft(std::move(draft));
}

const QString kNothingYet = u"Nothing to apply yet"_s;

}  // namespace

class ToolbarStateTests : public QObject {
  Q_OBJECT

  QTemporaryDir m_support;

  AppModel::Options options() const {
    AppModel::Options options;
    options.applicationSupport = m_support.path().toStdString();
    options.agentSocketPath = m_support.filePath(u"agent.sock"_s).toStdString();
    return options;
  }

 private Q_SLOTS:
  void editsOnTheSampleEnableTheWalkThroughAndShowTheirIssues() {
    AppModel::Options sampleOptions = options();
    sampleOptions.sampleOnly = true;
    AppModel model(sampleOptions);
    model.select(DeviceSession::kSampleID);
    ToolbarState state;
    state.setAppModel(&model);
    QCOMPARE(state.applyButton(), (ApplyButton{u"Apply to iPhone"_s, false, kNothingYet}));
    QCOMPARE(state.changeCountText(), u"0 changes"_s);
    QVERIFY(!state.hasIssues());

    // The spies start after the bound state was checked, so signals from attaching the model are
    // not counted. The swap moves two items and yields "2 changes", yet each text is announced
    // once because it is one commit.
    QSignalSpy button(&state, &ToolbarState::applyButtonChanged);
    QSignalSpy count(&state, &ToolbarState::changeCountTextChanged);
    QSignalSpy issues(&state, &ToolbarState::issuesTextChanged);
    swapFirstTwoDockItems(model);
    const ApplyButton walkThrough{u"Apply to iPhone"_s, true,
                                  u"See what Apply does. Nothing is written anywhere."_s};
    QCOMPARE(state.applyButton(), walkThrough);
    QCOMPARE(button.count(), 1);
    QCOMPARE(state.changeCountText(), u"2 changes"_s);
    QCOMPARE(count.count(), 1);
    QCOMPARE(issues.count(), 0);

    // Parking an item on the Shelf raises an issue and leaves the rest as it was: only the
    // issue is told, so the button's and the count's bindings stay put.
    parkLastDockItemOnTheShelf(model);
    QCOMPARE(state.issuesText(),
             u"1 item is still on the Shelf. Put it on a page or send it to the App Library."_s);
    QVERIFY(state.hasIssues());
    QCOMPARE(issues.count(), 1);
    QCOMPARE(state.applyButton(), walkThrough);
    QCOMPARE(state.changeCountText(), u"2 changes"_s);
    QCOMPARE(button.count(), 1);
    QCOMPARE(count.count(), 1);

    // Two commits were made, so two undos are needed: the first takes the parked item off the
    // Shelf, the second restores the dock order.
    model.editor()->undo();
    model.editor()->undo();
    QCOMPARE(state.applyButton(), (ApplyButton{u"Apply to iPhone"_s, false, kNothingYet}));
    QCOMPARE(state.changeCountText(), u"0 changes"_s);
    QCOMPARE(state.issuesText(), QString());
  }

  // The fake devices are declared before the model because the options hold a plain pointer to
  // them; locals are destroyed in reverse, so the model goes first.
  void aLoadedPadIsNamedAndWrittenForReal() {
    FakeDevices devices;
    FakeDevices::Device pad = FakeDevices::phone("AAAA", "Studio");
    pad.info.deviceClass = "iPad";
    pad.info.productType = "iPad13,4";
    devices.attach(pad);
    AppModel::Options deviceOptions = options();
    deviceOptions.deviceAccess = &devices;
    AppModel model(deviceOptions);
    ToolbarState state;
    state.setAppModel(&model);
    // Nothing is selected before the first poll round.
    QCOMPARE(state.applyButton(),
             (ApplyButton{u"Apply to iPhone"_s, false, u"No device selected."_s}));

    // The spy has to exist before the refresh starts the load. wait() looks for a signal still to
    // come, so the load must finish from the event loop.
    QSignalSpy loaded(&model, &AppModel::loadFinished);
    model.session()->refreshDevices();
    QVERIFY(loaded.wait(5000));
    QCOMPARE(model.session()->phase(), DeviceSession::Phase::Ready);
    QCOMPARE(state.applyButton(), (ApplyButton{u"Apply to iPad"_s, false, kNothingYet}));

    swapFirstTwoDockItems(model);
    QCOMPARE(state.applyButton(),
             (ApplyButton{u"Apply to iPad"_s, true, u"Back up, write, then check the result"_s}));

    // Going to the sample keeps the device's draft aside; the sample starts unchanged.
    model.select(DeviceSession::kSampleID);
    QTRY_COMPARE(state.applyButton(), (ApplyButton{u"Apply to iPhone"_s, false, kNothingYet}));
    QCOMPARE(state.changeCountText(), u"0 changes"_s);
  }
};

QTEST_GUILESS_MAIN(ToolbarStateTests)
#include "ToolbarStateTests.moc"
