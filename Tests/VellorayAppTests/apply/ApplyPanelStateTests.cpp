// The apply panel's state on a model reading the simulated device (on a socket in a temporary
// folder, with HOME and XDG_DATA_HOME there too) and on the sample: what the panel offers for
// real drafts, restores and read-backs.
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <filesystem>
#include <memory>

#include "Support/SimulatedDevices.h"
#include "Support/TestClocks.h"
#include "VellorayApp/apply/ApplyPanelState.h"
#include "VellorayApp/device/DeviceLinkAccess.h"
#include "VellorayApp/model/AppModel.h"

using namespace Qt::StringLiterals;
using velloray::app::ApplyController;
using velloray::app::ApplyPanelState;
using velloray::app::AppModel;
using velloray::apptest::SimulatedDevices;
using Stage = velloray::app::ApplyController::ApplyStage;
using velloray::app::DeviceSession;

namespace {

// Drives ApplyPanelState through a whole AppModel and checks what the panel shows while
// confirming, running and done. A test opens a model on a simulated device or the sample, attaches
// the panel with setAppModel, and opens the sheet through the controller; edits go through the
// model's editor. Device runs wait for signals, while sample runs move on when the manual clock is
// advanced. The model uses the link and folder of the simulated devices, so those are created
// first and released last.
QStringList notesOf(const ApplyPanelState& state) {
  QStringList texts;
  for (const QVariant& note : state.safetyNotes()) {
    texts.append(note.value<velloray::app::PanelNote>().text);
  }
  return texts;
}

}  // namespace

// Members are destroyed in reverse order, so the model goes before the clock it points to and the
// devices it reads. The clock is not recreated between tests.
class ApplyPanelStateTests : public QObject {
  Q_OBJECT

  std::unique_ptr<SimulatedDevices> m_devices;
  velloray::apptest::ManualClock m_clock;  // paces the sample's walk-through
  std::unique_ptr<AppModel> m_model;

  [[nodiscard]] std::filesystem::path folder() const { return m_devices->folder(); }

  // The returned reference is valid until m_model is replaced or cleanup runs.
  AppModel& openDevice(const QByteArray& scenarioJson) {
    m_devices->start(scenarioJson.toStdString());
    if (!m_devices->running()) {
      // QVERIFY returns without a value and cannot be used in a function that returns a reference,
      // so a failed setup aborts the program.
      qFatal("the simulated device did not start");
    }

    AppModel::Options options;
    options.deviceAccess = &m_devices->link();
    options.applicationSupport = folder() / "support";
    options.agentSocketPath = (folder() / "agent.sock").string();
    options.applySettle = std::chrono::milliseconds(0);
    m_model = std::make_unique<AppModel>(options);
    SimulatedDevices::openFirstDevice(*m_model);
    // A failed check inside openFirstDevice would end just that helper, so the failure is looked
    // up here before the model is used.
    if (QTest::currentTestFailed()) {
      qFatal("the simulated device did not load");
    }
    return *m_model;
  }

  // No device is started, and m_clock replaces the model's own clock, so a test decides when the
  // walk-through moves on.
  AppModel& openSample() {
    AppModel::Options options;
    options.sampleOnly = true;
    options.applicationSupport = folder() / "support";
    options.agentSocketPath = (folder() / "agent.sock").string();
    options.clock = &m_clock;
    m_model = std::make_unique<AppModel>(options);
    m_model->select(DeviceSession::kSampleID);
    return *m_model;
  }

  // Edits a copy and commits it, as the editor's draft is not changed in place. The dock must hold
  // at least two items.
  static void swapFirstTwoDockItems(AppModel& model) {
    auto draft = model.editor()->draft();
    std::swap(draft.layout.dock[0], draft.layout.dock[1]);
    model.editor()->commitDraft(std::move(draft));
  }

  // Both spies are set up before confirm, so no signal sent during the run is missed.
  void confirmAndWait(ApplyPanelState& state) {
    QSignalSpy finished(m_model->applyController(), &ApplyController::applyFinished);
    QSignalSpy loaded(m_model.get(), &AppModel::loadFinished);
    state.confirm();
    QCOMPARE(state.stage(), Stage::Running);
    QVERIFY(finished.wait(20000));
    // The load is awaited just when it is still going on. Waiting after it has ended would time
    // out, as wait needs a new signal.
    if (m_model->session()->phase() == DeviceSession::Phase::Loading) {
      QVERIFY(loaded.wait(10000));
    }
  }

 private Q_SLOTS:
  void init() {
    m_devices = std::make_unique<SimulatedDevices>();
    QVERIFY(m_devices->isValid());
    m_devices->useFolderAsHome();
  }

  void cleanup() {
    m_model.reset();
    m_devices.reset();
  }

  void aPadByProductTypeIsCalledIPadEverywhere() {
    AppModel& model = openDevice(
        R"({"devices": [{"base": "iphone-ios17.json", "name": "Studio", "deviceClass": "",
            "productType": "iPad13,4"}]})");
    ApplyPanelState state;
    state.setAppModel(&model);
    model.applyController()->openApplySheet();
    QCOMPARE(state.deviceWord(), u"iPad"_s);
    QCOMPARE(state.title(), u"Apply to Studio?"_s);
    QCOMPARE(notesOf(state).last(), u"Keep the iPad plugged in and unlocked until it's done."_s);
    QCOMPARE(state.dontUnplug(), u"Don't unplug the iPad."_s);
    // The text is already readable before anything has run, and it has to use the same word by
    // then.
    QVERIFY(!state.doneExplanation().contains(u"iPhone"_s));
  }

  void aBlockingIssueDisablesApplyDespiteChanges() {
    AppModel& model = openDevice(R"({"devices": [{"base": "iphone-ios17.json"}]})");
    ApplyPanelState state;
    state.setAppModel(&model);
    swapFirstTwoDockItems(model);
    // Something left on the Shelf blocks every write.
    auto draft = model.editor()->draft();
    draft.shelf.push_back(draft.layout.dock.back());
    draft.layout.dock.pop_back();
    model.editor()->commitDraft(std::move(draft));
    model.applyController()->openApplySheet();
    QCOMPARE(state.stage(), Stage::Confirm);
    // Confirming a draft uses the wide panel. The done stage and confirming a restore use 460, as
    // the next test checks.
    QCOMPARE(state.panelWidth(), 760);
    QVERIFY(state.summary() != u"No changes"_s);
    QCOMPARE(state.issues().size(), 1);
    QCOMPARE(state.primaryLabel(), u"Back up & apply"_s);
    QVERIFY(!state.primaryEnabled());
    state.confirm();  // does nothing while disabled
    QCOMPARE(state.stage(), Stage::Confirm);
  }

  void aKeptLayoutEndsWithTheCountAndARestoreOfTheSameLayoutIsAllowed() {
    AppModel& model = openDevice(R"({"devices": [{"base": "keeps-layout.json"}]})");
    ApplyPanelState state;
    state.setAppModel(&model);
    swapFirstTwoDockItems(model);
    model.applyController()->openApplySheet();
    QVERIFY(state.primaryEnabled());
    // A swap within the dock changes positions but not places, so both items count as reordered
    // and none as moved.
    QVERIFY(state.moves().isEmpty());
    QCOMPARE(state.summary(), u"2 reordered"_s);
    confirmAndWait(state);

    QCOMPARE(state.stage(), Stage::Done);
    QCOMPARE(state.panelWidth(), 460);
    QVERIFY(!state.matches());
    // The device kept its old layout, so the two swapped dock items are the two positions that
    // differ.
    QCOMPARE(state.doneTitle(), u"Written, but 2 positions differ"_s);
    QVERIFY(state.doneExplanation().startsWith(u"The iPhone arranged some things differently"_s));
    QVERIFY(state.doneExplanation().endsWith(u" Your arrangement is one Undo away."_s));
    QVERIFY(state.offersRestore());
    QVERIFY(state.dismissible());

    // The backup holds exactly what the device still shows; writing it back is still allowed.
    state.restoreBackup();
    QCOMPARE(state.stage(), Stage::Confirm);
    QVERIFY(state.restoring());
    QCOMPARE(state.panelWidth(), 460);
    QCOMPARE(state.primaryLabel(), u"Back up & restore"_s);
    QVERIFY(state.primaryEnabled());
    QVERIFY(
        state.restoreDescription().startsWith(u"The home screen goes back to how it was on "_s));
  }

  void theSampleWithoutChangesCannotApply() {
    AppModel& model = openSample();
    ApplyPanelState state;
    state.setAppModel(&model);
    model.applyController()->openApplySheet();
    QCOMPARE(state.summary(), u"No changes"_s);
    QCOMPARE(state.primaryLabel(), u"Apply to sample"_s);
    QVERIFY(!state.primaryEnabled());

    // The sheet is already open, so the panel has to follow the draft without being opened again.
    swapFirstTwoDockItems(model);
    QVERIFY(state.primaryEnabled());
    QCOMPARE(state.beforePages().size(), state.afterPages().size());
    state.confirm();
    QCOMPARE(state.stage(), Stage::Running);
    QVERIFY(!state.dismissible());
    state.dismiss();  // a running sheet stays
    QCOMPARE(state.stage(), Stage::Running);
    // Ten seconds cover the whole walk-through, and the stage is Done as soon as advance returns,
    // with no signal to wait for.
    m_clock.advance(std::chrono::seconds(10));
    QCOMPARE(state.stage(), Stage::Done);
    QCOMPARE(state.doneExplanation(),
             u"On a real iPhone, Velloray reads the layout back afterwards and checks every "
             u"position. This sample wasn't written anywhere."_s);
    state.dismiss();
    QCOMPARE(state.stage(), Stage::None);
  }
};

// The QCoreApplication made here provides the event loop support that the waits on signals need.
QTEST_GUILESS_MAIN(ApplyPanelStateTests)
#include "ApplyPanelStateTests.moc"
