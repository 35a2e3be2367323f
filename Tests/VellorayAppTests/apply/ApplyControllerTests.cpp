// The apply and restore sheet (the model's applyController): against the simulated device (on a
// socket in a temporary folder, with HOME and XDG_DATA_HOME there too) for real writes, and on the
// sample for the walk-through. Usage events go to a collector on the loopback interface.
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <memory>

#include "Support/LocalCollector.h"
#include "Support/SimulatedDevices.h"
#include "Support/TestClocks.h"
#include "VellorayApp/automation/DemoActions.h"
#include "VellorayApp/device/DeviceLinkAccess.h"
#include "VellorayApp/model/AppModel.h"
#include "VellorayApp/program/Telemetry.h"
#include "VellorayCore/DraftFile.h"
#include "VellorayCore/LayoutFingerprint.h"
#include "VellorayCore/PlistValue.h"
#include "velloray-devicesim/DeviceState.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using velloray::app::ApplyController;
using velloray::app::ApplySheet;
using velloray::app::AppModel;
using velloray::app::DeviceSession;
using velloray::app::DraftEditor;
using velloray::app::Telemetry;
using velloray::app::TelemetryConfig;
using velloray::apptest::LocalCollector;
using velloray::apptest::SimulatedDevices;
using velloray::core::DraftFile;
using velloray::core::HomeLayout;
using velloray::core::LayoutFingerprint;
using velloray::core::PlistValue;

namespace {

// Runs the whole apply and restore flow through a real AppModel and checks both ends: what the
// sheet, editor and backups say, and what the simulated device holds. A device test starts the
// simulator, makes the model, loads the device, edits the draft, then opens and confirms the
// sheet. The job ends with applyFinished, and a reread of the device, where one follows, ends with
// loadFinished, so tests wait for these signals in that order. Sample tests skip the simulator and
// move a manual clock instead. Faults go in after loading, so that their counts start with the
// apply's own requests.
QString qs(const std::string& text) { return QString::fromStdString(text); }

// The running steps a sheet went through, in order, as raw step values.
class StageRecorder : public QObject {
 public:
  // Adds an entry for each change signal that comes while the sheet is running, so a step reported
  // twice would show up twice. It has to exist before confirmApply(), which enters the running
  // stage before it returns. With the recorder as the connection's context, the connection ends
  // when the recorder goes out of scope.
  explicit StageRecorder(AppModel& model) {
    connect(model.applyController(), &ApplyController::applySheetChanged, this, [this, &model] {
      if (model.applyController()->applyStage() == ApplyController::ApplyStage::Running) {
        steps.append(model.applyController()->applyStep());
      }
    });
  }
  QList<int> steps;
};

// Step 1 is the write. A sheet that gets by with one encoding passes each step once.
const QList<int> kFourSteps = {0, 1, 2, 3};
// The second encoding starts again at step 1, not 0, so a fallback repeats the write and what
// follows it, but makes no second backup.
const QList<int> kWithFallback = {0, 1, 2, 3, 1, 2, 3};

}  // namespace

// The pointers are declared in the order they depend on each other, and init() and cleanup() renew
// them around each test and each data row. The clock is a plain member and keeps its time from one
// test to the next, so tests may only rely on how far they advance it.
class ApplyControllerTests : public QObject {
  Q_OBJECT

  std::unique_ptr<SimulatedDevices> m_devices;
  std::unique_ptr<QSettings> m_settings;
  std::unique_ptr<LocalCollector> m_collector;
  std::unique_ptr<Telemetry> m_telemetry;
  // Paces the sample's walk-through.
  velloray::apptest::ManualClock m_clock;
  // Holds plain pointers to the device link, the telemetry and the clock, so it has to be
  // destroyed before the first two are replaced or reset.
  std::unique_ptr<AppModel> m_model;

  [[nodiscard]] std::filesystem::path folder() const { return m_devices->folder(); }

  // Has to run before openFirstDevice(), which needs a device to find. The scenario is JSON naming
  // a base device and, where wanted, the faults it begins with.
  void startSimulator(const QByteArray& scenarioJson) {
    m_devices->start(scenarioJson.toStdString());
  }

  // Builds telemetry and model on the current fixture. A second call while a model is alive would
  // destroy the telemetry that model points to, so reset m_model first, as restart() does. The
  // reference returned is valid only until the model is reset.
  AppModel& makeModel() {
    TelemetryConfig config;
    config.collector = m_collector->url();
    config.siteID = u"5b3c7e0a-0000-4000-8000-000000000001"_s;
    config.hostName = u"example.test"_s;
    config.environmentSwitch = u"1"_s;
    m_telemetry = std::make_unique<Telemetry>(config, *m_settings);

    AppModel::Options options;
    options.deviceAccess = &m_devices->link();
    options.telemetry = m_telemetry.get();
    // Backups and drafts stay inside the temporary folder, so they outlive a restart of the model
    // but not the test.
    options.applicationSupport = folder() / "support";
    options.agentSocketPath = (folder() / "agent.sock").string();
    options.applySettle = std::chrono::milliseconds(0);
    // The sample's walk moves only when a test advances this clock. Device jobs run on the real
    // event loop and are awaited through signals.
    options.clock = &m_clock;
    m_model = std::make_unique<AppModel>(options);
    return *m_model;
  }

  // One poll round: the first trusted device is selected and loaded.
  void openFirstDevice() { SimulatedDevices::openFirstDevice(*m_model); }

  // An edited draft is applied to the simulated iPhone, whose read-backs lose the connection
  // after the write, and whose reread right after the failure is refused too (it succeeds when
  // tried again): the sheet fails with "may have written". Gives the layout that was sent.
  LayoutFingerprint applyWhileTheDeviceStopsAnsweringAfterTheWrite() {
    startSimulator(R"({"devices": [{"base": "iphone-ios17.json"}]})");
    AppModel& model = makeModel();
    openFirstDevice();
    swapFirstTwoDockItems(model);
    // Taken before the apply, because the editor's draft and base can change once the device has
    // been written and read again.
    const auto sent = LayoutFingerprint(model.editor()->draft().layout);
    // Added after loading, so the first getIconState counted is the backup's read, which is
    // skipped. The three drops then meet the two read-backs and the reread after the failure. The
    // next read, by a reload or a restart, gets through.
    addFault(R"({"request": "getIconState", "action": "drop", "skip": 1, "times": 3})");
    model.applyController()->openApplySheet();
    confirmAndWait();
    // QCOMPARE leaves its function with a plain return, which doesn't compile in a function that
    // returns a value, hence the void lambda. A failed check marks the test as failed but leaves
    // only the lambda, so the caller still goes on.
    [&] {
      QCOMPARE(model.applyController()->applyFailureReason(),
               ApplySheet::Failed::Reason::mayHaveWritten);
      QCOMPARE(model.session()->phase(), DeviceSession::Phase::Failed);
    }();
    return sent;
  }

  // Finds the simulated device by the udid of the model's session, so a device must have been
  // loaded first.
  [[nodiscard]] velloray::devicesim::SimulatedDevice& device() const {
    return m_devices->device(m_model->session()->info()->udid);
  }

  // Asks the simulator itself and not the model, so a check against it can't be satisfied by a
  // model that merely believes its write landed. A state that can't be read as a layout gives an
  // empty fingerprint.
  [[nodiscard]] LayoutFingerprint deviceLayout() const {
    auto layout = HomeLayout::fromIconState(device().iconState());
    return layout ? LayoutFingerprint(*layout) : LayoutFingerprint();
  }

  // An edit through the model: the first two Dock items change places, and the draft is saved.
  static void swapFirstTwoDockItems(AppModel& model) {
    // The draft is a copy: nothing reaches the editor until commitDraft() hands the changed copy
    // back as one undoable edit.
    auto draft = model.editor()->draft();
    QVERIFY(draft.layout.dock.size() >= 2);
    std::swap(draft.layout.dock[0], draft.layout.dock[1]);
    model.editor()->commitDraft(std::move(draft));
    model.editor()->saveDraft();
    // Saving finishes in the background. Waiting here lets callers look for the draft's file
    // straight away.
    model.editor()->waitForDraftFile();
  }

  // Confirms the open sheet and waits until it has left the running stage.
  void confirmAndWait() {
    // Both spies have to be connected before the confirmation, or a signal sent early would go
    // unrecorded.
    QSignalSpy finished(m_model->applyController(), &ApplyController::applyFinished);
    QSignalSpy loaded(m_model.get(), &AppModel::loadFinished);
    m_model->applyController()->confirmApply();
    QCOMPARE(m_model->applyController()->applyStage(), ApplyController::ApplyStage::Running);
    // The limit is generous because some scenarios let a request run into its timeout. A normal
    // run returns as soon as the signal comes.
    QVERIFY(finished.wait(20000));
    // wait() needs a new signal, so it is called only while a reread is under way. Had the load
    // already ended, or never begun, it would sit out its ten seconds and fail.
    if (m_model->session()->phase() == DeviceSession::Phase::Loading) {
      QVERIFY(loaded.wait(10000));
    }
  }

  // The properties of the usage events received so far named `event`.
  QList<QJsonObject> events(const QString& event) {
    QList<QJsonObject> found;
    // Goes through all requests received since init(). A body that isn't JSON gives an empty
    // object, whose name matches nothing.
    for (const auto& request : m_collector->requests) {
      const QJsonObject payload =
          QJsonDocument::fromJson(request.body).object()[u"payload"_s].toObject();
      // Events are posted with a prefix: asking for layout_applied finds app-layout_applied.
      // Requests arrive some time after the step that caused them, so callers poll with
      // QTRY_COMPARE.
      if (payload[u"name"_s].toString() == u"app-"_s + event) {
        found.append(payload[u"data"_s].toObject());
      }
    }
    return found;
  }

  // Adds a fault to the running device. "skip" lets that many matching requests through first and
  // "times" says how many are then hit, so with skip 1 and times 2 the second and third are.
  void addFault(const std::string& fault) {
    m_devices->addFault(m_model->session()->info()->udid, fault);
  }

  // The draft saved for the loaded device, decoded against the model's base; empty when there
  // is none or it belongs to another base.
  [[nodiscard]] LayoutFingerprint savedDraft() const {
    // A save still under way has to finish first, or an older file could be read.
    m_model->editor()->waitForDraftFile();
    auto value =
        PlistValue::fromFile(m_model->editor()->draftURL(m_model->session()->info()->udid));
    if (!value) {
      return LayoutFingerprint();
    }
    auto saved = DraftFile::decode(*value, m_model->editor()->baseLayout());
    return saved ? LayoutFingerprint(saved->layout) : LayoutFingerprint();
  }

  // Quits and starts again on the same device: what the saved draft brings back.
  void restart() {
    // The old model has to go first: the new one uses the same support folder and agent socket,
    // and makeModel() replaces the telemetry the old one points to. References to the old model
    // dangle from here on, so tests go through m_model afterwards. The simulator keeps running
    // with its layout and any faults not used up.
    m_model.reset();
    makeModel();
    openFirstDevice();
  }

  // An edit of the draft as the person makes it: the Dock's items at `a` and `b` change places.
  static void swapDockItems(AppModel& model, std::size_t a, std::size_t b) {
    // Doesn't wait for the draft's file, so a test that reads the file or quits afterwards has to
    // wait itself. This also lets an edit slip in while a reread is still pending.
    auto draft = model.editor()->draft();
    QVERIFY(draft.layout.dock.size() > std::max(a, b));
    std::swap(draft.layout.dock[a], draft.layout.dock[b]);
    model.editor()->commitDraft(std::move(draft));
    model.editor()->saveDraft();
  }

  // Makes any setIconState that reaches the device unplug it, so a test can tell afterwards
  // that nothing was written.
  void tripwireOnWrites() { m_devices->tripwireOnWrites(m_model->session()->info()->udid); }

 private Q_SLOTS:
  // Qt Test calls this before each test function and, for a test with data, before each row. If
  // the check on the folder fails, the test itself isn't run.
  void init() {
    m_devices = std::make_unique<SimulatedDevices>();
    QVERIFY(m_devices->isValid());
    // Comes before anything else is made, so that no path is worked out from the user's real home.
    m_devices->useFolderAsHome();
    // An INI file in the temporary folder keeps the test away from the settings of the user
    // running it.
    m_settings =
        std::make_unique<QSettings>(m_devices->filePath(u"settings.ini"_s), QSettings::IniFormat);
    m_collector = std::make_unique<LocalCollector>();
  }

  // Tears down in the reverse order of use: the model points to telemetry and device link, the
  // telemetry was given the settings and posts to the collector, and the devices hold the folder
  // the others live in. Runs after a failed test too.
  void cleanup() {
    m_model.reset();
    m_telemetry.reset();
    m_collector.reset();
    m_settings.reset();
    m_devices.reset();
  }

  void applyLandsAndReloadsTheDevice_data() {
    QTest::addColumn<QByteArray>("scenario");
    QTest::addColumn<QList<int>>("steps");
    // iOS 17 takes only the dictionary form and iOS 15 only the list form, so four steps
    // without a second write show that the right form went first.
    QTest::newRow("iOS 17: dictionary form")
        << R"({"devices": [{"base": "iphone-ios17.json"}]})"_ba << kFourSteps;
    QTest::newRow("iOS 15: list form")
        << R"({"devices": [{"base": "iphone-ios15.json"}]})"_ba << kFourSteps;
    // This device accepts the first write without acting on it, so the mismatch shows only on
    // reading back, and the second encoding has to follow.
    QTest::newRow("first encoding ignored: fallback")
        << R"({"devices": [{"base": "ignores-first-encoding.json"}]})"_ba << kWithFallback;
  }

  // The full course of an apply that works, from edit to reloaded window, run once for each row.
  void applyLandsAndReloadsTheDevice() {
    QFETCH(QByteArray, scenario);
    QFETCH(QList<int>, steps);
    startSimulator(scenario);
    AppModel& model = makeModel();
    openFirstDevice();
    const auto before = deviceLayout();
    swapFirstTwoDockItems(model);
    const auto wanted = LayoutFingerprint(model.editor()->draft().layout);
    // Guards the test itself: if the swap changed nothing, the later comparisons would hold
    // without any write.
    QVERIFY(wanted != before);
    const auto draftFile = model.editor()->draftURL(model.session()->info()->udid);
    // The file has to be there now for its absence at the end to prove that the apply removed it.
    QVERIFY(std::filesystem::exists(draftFile));

    model.applyController()->openApplySheet();
    QCOMPARE(model.applyController()->applyStage(), ApplyController::ApplyStage::Confirm);
    QCOMPARE(model.applyController()->applyMode(), ApplyController::ApplyMode::Draft);
    StageRecorder recorder(model);
    confirmAndWait();

    // Compared as a whole list, so a step left out, repeated or out of order fails.
    QCOMPARE(recorder.steps, steps);
    QCOMPARE(model.applyController()->applyStage(), ApplyController::ApplyStage::Done);
    QVERIFY(model.applyController()->applyMatches());
    QCOMPARE(model.applyController()->applyMismatches(), 0);
    // What the sheet claims is checked against the device's own state.
    QCOMPARE(deviceLayout(), wanted);
    // The device's layout is the new base: nothing to undo, no saved draft.
    QCOMPARE(model.session()->phase(), DeviceSession::Phase::Ready);
    QCOMPARE(LayoutFingerprint(model.editor()->baseLayout()), wanted);
    QCOMPARE(LayoutFingerprint(model.editor()->draft().layout), wanted);
    // The reload replaces base and draft together and drops the undo history, as an Undo would
    // otherwise lead back to a layout the device no longer has.
    QVERIFY(!model.editor()->canUndo());
    model.editor()->waitForDraftFile();
    QVERIFY(!std::filesystem::exists(draftFile));
    // The layout from before is the one backup listed.
    QCOMPARE(model.backupRecords().size(), std::size_t{1});
    // Read back from the store, so this shows the backup can be used, not just that it is listed.
    auto backedUp = model.backupStore().iconState(model.backupRecords().front());
    QVERIFY(backedUp);
    QCOMPARE(LayoutFingerprint(*HomeLayout::fromIconState(*backedUp)), before);
    // The sheet stays open over the reloaded window.
    QVERIFY(model.applyController()->applySheetOpen());
    QTRY_COMPARE(events(u"layout_applied"_s).size(), 1);
    // The property is the text "yes" or "no", not a boolean.
    QCOMPARE(events(u"layout_applied"_s).front()[u"matches"_s].toString(), u"yes"_s);
  }

  // A device that answers without obeying is no failure: after both encodings the sheet ends in
  // Done with a count of the positions that differ. The second half restores the backup made by
  // that same apply.
  void aDeviceKeepingItsLayoutEndsDoneWithTheCountAndTheBackupBringsItBack() {
    // Both writes of the apply are swallowed; the device keeps its layout. Later writes land.
    startSimulator(R"({"devices": [{"base": "iphone-ios17.json", "faults": [
        {"request": "setIconState", "action": "reply", "reply": {}, "times": 2}]}]})");
    AppModel& model = makeModel();
    openFirstDevice();
    // Kept as the raw state, because both the rearranged layout and the expected result are made
    // from it below.
    const auto before = device().iconState();
    swapFirstTwoDockItems(model);
    model.applyController()->openApplySheet();
    StageRecorder recorder(model);
    confirmAndWait();
    QCOMPARE(recorder.steps, kWithFallback);
    QCOMPARE(model.applyController()->applyStage(), ApplyController::ApplyStage::Done);
    QVERIFY(!model.applyController()->applyMatches());
    QCOMPARE(model.applyController()->applyMismatches(), 2);  // the two Dock positions
    QTRY_COMPARE(events(u"layout_applied"_s).size(), 1);
    QCOMPARE(events(u"layout_applied"_s).front()[u"matches"_s].toString(), u"no"_s);
    QCOMPARE(model.backupRecords().size(), std::size_t{1});

    // Meanwhile someone rearranged the phone; "Restore the backup" takes the newest backup.
    auto moved = HomeLayout::fromIconState(before);
    QVERIFY(moved);
    // Makes the device differ from the backup. Otherwise the restore would match even if its write
    // did nothing.
    std::swap(moved->dock[1], moved->dock[2]);
    QVERIFY(device().replaceIconState(moved->listPayload()));
    // Index 0 is the newest record. The two swallowed writes have used up the fault, so this
    // restore's write lands.
    model.applyController()->askToRestoreBackup(0);
    QCOMPARE(model.applyController()->applyStage(), ApplyController::ApplyStage::Confirm);
    QCOMPARE(model.applyController()->applyMode(), ApplyController::ApplyMode::Restore);
    QCOMPARE(model.applyController()->restorePageCount(),
             static_cast<int>(model.backupRecords().front().pageCount));
    confirmAndWait();
    QCOMPARE(model.applyController()->applyStage(), ApplyController::ApplyStage::Done);
    QVERIFY(model.applyController()->applyMatches());
    QCOMPARE(deviceLayout(), LayoutFingerprint(*HomeLayout::fromIconState(before)));
    QTRY_COMPARE(events(u"backup_restored"_s).size(), 1);
    // The restore backs up the device before it writes too, so the rearranged layout joins the
    // first backup and isn't lost.
    QCOMPARE(model.backupRecords().size(), std::size_t{2});
  }

  // When the device keeps its own layout, the reread must not throw the person's work away. The
  // arrangement has to survive as an undo step, as the saved draft, and across a restart.
  void aWriteTheDeviceDoesNotTakeKeepsTheArrangementOneUndoAway() {
    startSimulator(R"({"devices": [{"base": "iphone-ios17.json", "faults": [
        {"request": "setIconState", "action": "reply", "reply": {}, "times": 2}]}]})");
    // The model is replaced further down, so this test goes through m_model and keeps no
    // reference.
    makeModel();
    openFirstDevice();
    const auto onDevice = deviceLayout();
    swapFirstTwoDockItems(*m_model);
    const auto arranged = LayoutFingerprint(m_model->editor()->draft().layout);
    const auto draftFile = m_model->editor()->draftURL(m_model->session()->info()->udid);
    // Waits for the file on each call, since both the reread and the Undo may just have changed
    // what is to be saved.
    const auto savedArrangement = [&] {
      m_model->editor()->waitForDraftFile();
      auto value = PlistValue::fromFile(draftFile);
      if (!value) {
        return LayoutFingerprint();
      }
      auto saved = DraftFile::decode(*value, m_model->editor()->baseLayout());
      return saved ? LayoutFingerprint(saved->layout) : LayoutFingerprint();
    };
    m_model->applyController()->openApplySheet();
    confirmAndWait();
    QVERIFY(!m_model->applyController()->applyMatches());

    // The window shows what the device holds; the arrangement is one Undo back and saved.
    QCOMPARE(LayoutFingerprint(m_model->editor()->baseLayout()), onDevice);
    QCOMPARE(LayoutFingerprint(m_model->editor()->draft().layout), onDevice);
    // The reread has put the device's layout on top of the arrangement as one edit, so exactly one
    // Undo leads back.
    QVERIFY(m_model->editor()->canUndo());
    QCOMPARE(savedArrangement(), arranged);
    m_model->editor()->undo();
    QCOMPARE(LayoutFingerprint(m_model->editor()->draft().layout), arranged);
    QVERIFY(!m_model->editor()->canUndo());
    QCOMPARE(savedArrangement(), arranged);

    // After a restart the arrangement is the draft again, on top of the device's layout.
    m_model.reset();
    makeModel();
    openFirstDevice();
    QCOMPARE(LayoutFingerprint(m_model->editor()->draft().layout), arranged);
    // The saved draft was put back as an edit on top of the device's layout, so one Undo takes it
    // off again.
    m_model->editor()->undo();
    QCOMPARE(LayoutFingerprint(m_model->editor()->draft().layout), onDevice);
  }

  // The device vanishes on the first write. The sheet has to fail with a message about the cable,
  // while draft, draft file and backup all remain.
  void unpluggingDuringTheWriteFailsWithTheDevicesMessageAndListsTheBackup() {
    startSimulator(R"({"devices": [{"base": "iphone-ios17.json"}]})");
    AppModel& model = makeModel();
    openFirstDevice();
    const auto before = deviceLayout();
    swapFirstTwoDockItems(model);
    const auto draftFile = model.editor()->draftURL(model.session()->info()->udid);
    // Set after loading and before confirming, so the apply's write is what trips it.
    tripwireOnWrites();
    model.applyController()->openApplySheet();
    confirmAndWait();

    QCOMPARE(model.applyController()->applyStage(), ApplyController::ApplyStage::Failed);
    // usbmuxd refuses the read-back's connect with code 2: the device is gone, not locked.
    QCOMPARE(model.applyController()->applyFailureMessage(),
             u"The connection to the device was closed. Check the cable and try again."_s);
    QCOMPARE(deviceLayout(), before);
    // The backup is made before the write, so it is there even though the write never landed.
    QCOMPARE(model.backupRecords().size(), std::size_t{1});
    // The draft and its file are untouched.
    QVERIFY(std::filesystem::exists(draftFile));
    QVERIFY(LayoutFingerprint(model.editor()->draft().layout) != before);
    QTRY_COMPARE(events(u"apply_failed"_s).size(), 1);
    // The event carries only the first sentence of the message, without the advice on what to do.
    QCOMPARE(events(u"apply_failed"_s).front()[u"kind"_s].toString(),
             u"The connection to the device was closed."_s);
  }

  // The write lands but can't be confirmed, so the sheet may only say that it may have written.
  // The signals are awaited one by one, not through confirmAndWait(), because an edit has to fall
  // between the failure and the end of the reread.
  void aWriteWhoseReadBackFailsRereadsTheDeviceAndKeepsTheDraft() {
    startSimulator(R"({"devices": [{"base": "iphone-ios17.json"}]})");
    AppModel& model = makeModel();
    openFirstDevice();
    swapFirstTwoDockItems(model);
    const auto sent = LayoutFingerprint(model.editor()->draft().layout);
    // The backup's read gets through; both read-backs lose the connection.
    addFault(R"({"request": "getIconState", "action": "drop", "skip": 1, "times": 2})");
    // Made before the confirmation, as the reread can start soon after the job has failed.
    QSignalSpy finished(model.applyController(), &ApplyController::applyFinished);
    QSignalSpy loaded(&model, &AppModel::loadFinished);
    model.applyController()->openApplySheet();
    model.applyController()->confirmApply();
    QVERIFY(finished.wait(20000));

    QCOMPARE(model.applyController()->applyStage(), ApplyController::ApplyStage::Failed);
    QCOMPARE(model.applyController()->applyFailureReason(),
             ApplySheet::Failed::Reason::mayHaveWritten);
    QCOMPARE(deviceLayout(), sent);  // the write took
    // Made before the device answers again, so it must outlive the reread too.
    swapDockItems(model, 2, 3);
    // No events are handled between the failure and the wait below, so the edit is in place before
    // the reread can end.
    const auto edited = LayoutFingerprint(model.editor()->draft().layout);
    QVERIFY(loaded.wait(10000));

    QCOMPARE(model.session()->phase(), DeviceSession::Phase::Ready);
    QCOMPARE(LayoutFingerprint(model.editor()->baseLayout()), sent);
    // The reread moves the base to what was sent, but the draft keeps the newer edit. What is left
    // to apply is the swap of Dock items 2 and 3.
    QCOMPARE(LayoutFingerprint(model.editor()->draft().layout), edited);
    QVERIFY(model.editor()->changeCount() > 0);
    QCOMPARE(savedDraft(), edited);

    restart();
    // The notice shows that the draft came from the saved file and not from the device.
    QCOMPARE(m_model->notice()->text(),
             u"Picked up where you left off. Undo to go back to what's on the device."_s);
    QCOMPARE(LayoutFingerprint(m_model->editor()->draft().layout), edited);
  }

  // Once the device can be read and turns out to hold exactly what was sent, the draft has nothing
  // left in it: no changes, no undo and no file.
  void aWriteThatTookBeforeTheReadBackFailedLeavesNothingToApply() {
    const auto sent = applyWhileTheDeviceStopsAnsweringAfterTheWrite();
    AppModel& model = *m_model;

    QSignalSpy loaded(&model, &AppModel::loadFinished);
    // The automatic reread was refused, so the session is still in its failed phase. The fault is
    // used up by now, and this read succeeds.
    model.reload();
    QVERIFY(loaded.wait(10000));
    QCOMPARE(model.session()->phase(), DeviceSession::Phase::Ready);
    QCOMPARE(LayoutFingerprint(model.editor()->baseLayout()), sent);
    QCOMPARE(LayoutFingerprint(model.editor()->draft().layout), sent);
    QCOMPARE(model.editor()->changeCount(), 0);
    QVERIFY(!model.editor()->canUndo());
    model.editor()->waitForDraftFile();
    QVERIFY(!std::filesystem::exists(model.editor()->draftURL(model.session()->info()->udid)));
  }

  // Here the person edits on after the failure and quits before the device was read again. The
  // file was saved over the old base, yet the edit has to return on top of the layout that did
  // reach the device.
  void aDraftWhoseWriteWasNeverConfirmedSurvivesARestart() {
    const auto sent = applyWhileTheDeviceStopsAnsweringAfterTheWrite();
    AppModel& model = *m_model;
    swapDockItems(model, 2, 3);
    const auto edited = LayoutFingerprint(model.editor()->draft().layout);
    // swapDockItems() doesn't wait, and the restart should find the edit on disk.
    model.editor()->waitForDraftFile();

    restart();
    QCOMPARE(LayoutFingerprint(m_model->editor()->baseLayout()), sent);
    QCOMPARE(LayoutFingerprint(m_model->editor()->draft().layout), edited);
    QCOMPARE(m_model->notice()->text(),
             u"Picked up where you left off. Undo to go back to what's on the device."_s);
  }

  // The apply reads the device again before it writes. If the layout isn't the one the draft was
  // based on, it stops, so a change made on the phone isn't lost.
  void aDeviceRearrangedSinceItWasReadIsNotOverwritten() {
    startSimulator(R"({"devices": [{"base": "iphone-ios17.json"}]})");
    AppModel& model = makeModel();
    openFirstDevice();
    swapFirstTwoDockItems(model);
    const auto arranged = LayoutFingerprint(model.editor()->draft().layout);
    auto changed = HomeLayout::fromIconState(device().iconState());
    QVERIFY(changed);
    // The phone swaps Dock items 1 and 2 while the draft swapped 0 and 1, so device, base and
    // draft hold three different layouts.
    std::swap(changed->dock[1], changed->dock[2]);
    QVERIFY(device().replaceIconState(changed->listPayload()));
    const auto onDevice = deviceLayout();
    tripwireOnWrites();

    model.applyController()->openApplySheet();
    confirmAndWait();
    QCOMPARE(model.applyController()->applyStage(), ApplyController::ApplyStage::Failed);
    QCOMPARE(model.applyController()->applyFailureReason(),
             ApplySheet::Failed::Reason::layoutChanged);
    QCOMPARE(model.applyController()->applyFailureMessage(),
             u"It was rearranged on the iPhone after Velloray read it, so nothing was written."_s);
    // Still attached means that no write arrived, since the tripwire would have unplugged it.
    QVERIFY(device().attached());
    QCOMPARE(deviceLayout(), onDevice);
    // The check comes before the backup as well, so a refused apply leaves no record behind.
    QVERIFY(model.backupRecords().empty());

    QSignalSpy loaded(&model, &AppModel::loadFinished);
    // Closes the sheet at once and starts a load. The draft is then laid over the new base, ready
    // to be applied again.
    model.applyController()->readAgain();
    QVERIFY(!model.applyController()->applySheetOpen());
    QVERIFY(loaded.wait(10000));
    QCOMPARE(LayoutFingerprint(model.editor()->baseLayout()), onDevice);
    QCOMPARE(LayoutFingerprint(model.editor()->draft().layout), arranged);
    QCOMPARE(savedDraft(), arranged);
    restart();
    QCOMPARE(LayoutFingerprint(m_model->editor()->draft().layout), arranged);
  }

  // An Undo while the device is being read again must not cost the saved arrangement. This device
  // ignores all writes, so the job ends in Done without a match.
  void anUndoBeforeTheRereadLeavesTheArrangementSaved() {
    startSimulator(R"({"devices": [{"base": "keeps-layout.json"}]})");
    AppModel& model = makeModel();
    openFirstDevice();
    const auto onDevice = deviceLayout();
    swapFirstTwoDockItems(model);
    const auto arranged = LayoutFingerprint(model.editor()->draft().layout);
    // Separate spies leave a gap between the end of the job and the end of the load, which is
    // where the Undo goes.
    QSignalSpy finished(model.applyController(), &ApplyController::applyFinished);
    QSignalSpy loaded(&model, &AppModel::loadFinished);
    model.applyController()->openApplySheet();
    model.applyController()->confirmApply();
    QVERIFY(finished.wait(20000));
    QCOMPARE(model.applyController()->applyStage(), ApplyController::ApplyStage::Done);
    model.editor()->undo();  // the done stage is showing; the device is being read again
    QVERIFY(loaded.wait(10000));

    QCOMPARE(LayoutFingerprint(model.editor()->draft().layout), onDevice);
    // The window follows the Undo while the file still holds the arrangement, so the work can come
    // back after a restart.
    QCOMPARE(savedDraft(), arranged);
    restart();
    QCOMPARE(LayoutFingerprint(m_model->editor()->draft().layout), arranged);
    m_model->editor()->undo();
    QCOMPARE(LayoutFingerprint(m_model->editor()->draft().layout), onDevice);
  }

  // A write that got no answer differs from one that was answered and ignored, and the sheet tells
  // the two apart through applyUnanswered().
  void aFirstWriteWithoutAnAnswerIsToldAsSuch() {
    startSimulator(R"({"devices": [{"base": "iphone-ios17.json"}]})");
    AppModel& model = makeModel();
    openFirstDevice();
    swapFirstTwoDockItems(model);
    // The icons' own service sessions come first, so the fault below meets the first write's.
    QTRY_VERIFY_WITH_TIMEOUT(model.iconStore()->iconsSettled(), 20000);
    // The first write's service never starts; the fallback reaches the device and is ignored.
    addFault(R"({"request": "StartService", "action": "silent", "skip": 1, "times": 1})");
    // Without this fault the fallback's write would land and the sheet would report a match.
    addFault(R"({"request": "setIconState", "action": "reply", "reply": {}, "times": 1})");
    model.applyController()->openApplySheet();
    StageRecorder recorder(model);
    // The silent service start has to time out before the second encoding is tried, so this run
    // takes longer than others.
    confirmAndWait();
    QCOMPARE(model.applyController()->applyStage(), ApplyController::ApplyStage::Done);
    QVERIFY(!model.applyController()->applyMatches());
    QVERIFY(model.applyController()->applyUnanswered());
  }

  void aRestoreIsCheckedLikeADraft_data() {
    QTest::addColumn<QString>("productType");
    QTest::addColumn<int>("pageItems");
    QTest::addColumn<QString>("message");
    // Only four items, so the page would fit and the kind of device is the one reason to refuse.
    QTest::newRow("taken on an iPad")
        << u"iPad13,4"_s << 4
        << u"This backup was taken on an iPad, so it can't be restored to this iPhone."_s;
    // An iPhone's product type passes the check on the kind of device, so the 40 items reach the
    // check on the page.
    QTest::newRow("a page that no longer fits")
        << u"iPhone14,2"_s << 40
        << u"This backup doesn't fit the iPhone as it is now. Page 1 has more on it than fits."_s;
  }

  void aRestoreIsCheckedLikeADraft() {
    QFETCH(QString, productType);
    QFETCH(int, pageItems);
    QFETCH(QString, message);
    startSimulator(R"({"devices": [{"base": "iphone-ios17.json"}]})");
    AppModel& model = makeModel();
    openFirstDevice();
    // Made-up app identifiers are enough here, as the refusal concerns how many there are.
    velloray::core::PlistValue::Array page;
    for (int i = 0; i < pageItems; ++i) {
      page.push_back(PlistValue("com.example.app" + std::to_string(i)));
    }
    // The first list is the Dock, and each later one is a page, so the items made above are what
    // the message calls page 1.
    const PlistValue state =
        PlistValue::array({PlistValue::array({"com.apple.camera"}), PlistValue(page)});
    // A copy of the loaded device's info keeps its udid, so the backup counts as this device's
    // own. Only the type differs.
    velloray::core::DeviceInfo taken = *model.session()->info();
    taken.productType = productType.toStdString();
    // Cleared so that the kind of device has to be worked out from the product type.
    taken.deviceClass.clear();
    // The clock may tick in nanoseconds, and C++ doesn't shorten a time point without being asked,
    // hence the floor to microseconds.
    auto saved = model.backupStore().save(
        state, taken,
        std::chrono::floor<std::chrono::microseconds>(std::chrono::system_clock::now()));
    QVERIFY(saved);
    tripwireOnWrites();

    model.applyController()->askToRestore(*saved);
    model.applyController()->confirmApply();
    // Checked straight after the confirmation, without waiting: this refusal comes before any job
    // starts.
    QCOMPARE(model.applyController()->applyStage(), ApplyController::ApplyStage::Failed);
    QCOMPARE(model.applyController()->applyFailureMessage(), message);
    QVERIFY(device().attached());
    // The one record is the backup saved above. A refused restore adds none of its own.
    QCOMPARE(model.backupStore().list(model.session()->info()->udid).size(), std::size_t{1});
  }

  // Apps in the backup that are no longer on the device are listed as a warning, but the restore
  // can still be confirmed.
  void aRestoreNamesTheBackupsAppsTheDeviceNoLongerHas() {
    startSimulator(R"({"devices": [{"base": "iphone-ios17.json"}]})");
    AppModel& model = makeModel();
    openFirstDevice();
    // Held in a variable because asArray() gives a pointer into the value.
    const PlistValue now = device().iconState();
    QVERIFY(now.asArray() != nullptr);
    PlistValue::Array lists = *now.asArray();
    // One more page with two unknown apps in the two forms an item can take: a bare identifier,
    // and a dictionary that also has a display name.
    lists.push_back(PlistValue::array(
        {"com.example.deleted", PlistValue::dictionary({{"bundleIdentifier", "com.example.gone"},
                                                        {"displayName", "Gone Game"}})}));
    auto saved = model.backupStore().save(
        PlistValue(lists), *model.session()->info(),
        std::chrono::floor<std::chrono::microseconds>(std::chrono::system_clock::now()));
    QVERIFY(saved);

    model.applyController()->askToRestore(*saved);
    // The name is shown where the backup has one, otherwise the identifier. The order is that of
    // the backup.
    QCOMPARE(model.applyController()->restoreNotInstalled(),
             (QStringList{u"com.example.deleted"_s, u"Gone Game"_s}));
    QCOMPARE(model.applyController()->applyStage(), ApplyController::ApplyStage::Confirm);
    // A backup of what the device holds now warns about nothing; a draft sheet never does.
    auto current = model.backupStore().save(
        device().iconState(), *model.session()->info(),
        std::chrono::floor<std::chrono::microseconds>(std::chrono::system_clock::now()));
    QVERIFY(current);
    model.applyController()->askToRestore(*current);
    QVERIFY(model.applyController()->restoreNotInstalled().isEmpty());
    // Opening a draft sheet over a restore sheet must not carry the earlier warning along.
    model.applyController()->openApplySheet();
    QVERIFY(model.applyController()->restoreNotInstalled().isEmpty());
  }

  // An item on the shelf has no place on the device, so writing such a draft would drop it. The
  // draft's own check has to stop the apply first.
  void aDraftWithAnItemOnTheShelfIsRefusedBeforeAnythingIsWritten() {
    startSimulator(R"({"devices": [{"base": "iphone-ios17.json"}]})");
    AppModel& model = makeModel();
    openFirstDevice();
    auto draft = model.editor()->draft();
    const auto parked = draft.layout.pages.front().front().id();
    // The move has to succeed, or the draft would have no issue and the apply would go ahead.
    QVERIFY(draft.move({parked}, {velloray::core::Container::shelf(), std::nullopt},
                       model.session()->metrics()));
    model.editor()->commitDraft(std::move(draft));
    tripwireOnWrites();
    QSignalSpy finished(model.applyController(), &ApplyController::applyFinished);

    model.applyController()->openApplySheet();
    model.applyController()->confirmApply();
    QCOMPARE(model.applyController()->applyStage(), ApplyController::ApplyStage::Failed);
    // The sheet shows the first issue in the draft's own words. The check for "Shelf" below makes
    // sure it is the one meant here.
    QCOMPARE(model.applyController()->applyFailureMessage(),
             qs(model.editor()->draft().issues(model.session()->metrics()).front().description()));
    QVERIFY(model.applyController()->applyFailureMessage().contains(u"Shelf"_s));
    // No job was started, so no end of a job is reported.
    QVERIFY(finished.isEmpty());
    QVERIFY(device().attached());
    QVERIFY(model.backupStore().list(model.session()->info()->udid).empty());
  }

  // The record is still in hand but its file is gone. Opening the sheet works, and the
  // confirmation is what reads the file and fails.
  void aRestoreOfAVanishedBackupFailsWithTheFileError() {
    startSimulator(R"({"devices": [{"base": "iphone-ios17.json"}]})");
    AppModel& model = makeModel();
    openFirstDevice();
    auto saved = model.backupStore().save(
        device().iconState(), *model.session()->info(),
        std::chrono::floor<std::chrono::microseconds>(std::chrono::system_clock::now()));
    QVERIFY(saved);
    std::filesystem::remove(saved->url);
    tripwireOnWrites();

    model.applyController()->askToRestore(*saved);
    model.applyController()->confirmApply();
    QCOMPARE(model.applyController()->applyStage(), ApplyController::ApplyStage::Failed);
    // The message names the file without its folder and ends with the system's reason.
    QCOMPARE(
        model.applyController()->applyFailureMessage(),
        qs("Couldn't read " + saved->url.filename().string() + ": No such file or directory."));
    QVERIFY(device().attached());
    QVERIFY(model.backupStore().list(model.session()->info()->udid).empty());
  }

  // Closing the sheet only lets go of the display. The write goes on, since stopping halfway would
  // leave the device's state unknown.
  void closingTheSheetMidwayLetsTheFlowFinishWithoutTouchingANewSheet() {
    startSimulator(R"({"devices": [{"base": "iphone-ios17.json"}]})");
    AppModel& model = makeModel();
    openFirstDevice();
    swapFirstTwoDockItems(model);
    const auto wanted = LayoutFingerprint(model.editor()->draft().layout);
    // The spies come after this sheet is opened and before the confirmation, so they also catch a
    // job that ends while no sheet is open.
    model.applyController()->openApplySheet();
    QSignalSpy finished(model.applyController(), &ApplyController::applyFinished);
    QSignalSpy loaded(&model, &AppModel::loadFinished);
    model.applyController()->confirmApply();
    model.applyController()->closeApplySheet();
    QVERIFY(!model.applyController()->applySheetOpen());
    // A sheet opened meanwhile is a different sheet: the job's reports never reach it, and it
    // cannot start a second write while the first runs.
    model.applyController()->openApplySheet();
    model.applyController()->confirmApply();
    // The second confirmation is refused without a word: the new sheet stays where it was.
    QCOMPARE(model.applyController()->applyStage(), ApplyController::ApplyStage::Confirm);
    QVERIFY(finished.wait(20000));
    QCOMPARE(model.applyController()->applyStage(), ApplyController::ApplyStage::Confirm);
    QVERIFY(loaded.wait(10000));
    QCOMPARE(deviceLayout(), wanted);
    QCOMPARE(LayoutFingerprint(model.editor()->baseLayout()), wanted);
    // A single backup shows that only one job ran.
    QCOMPARE(model.backupRecords().size(), std::size_t{1});
  }

  // Needs no simulator: with nothing selected and with the sample, the reason comes from the
  // selection alone.
  void writePolicyFollowsTheSelection() {
    AppModel& model = makeModel();
    QVERIFY(!model.applyController()->canWrite());
    QCOMPARE(model.applyController()->readOnlyReason(), u"No device selected."_s);
    model.select(DeviceSession::kSampleID);
    QVERIFY(!model.applyController()->canWrite());
    QCOMPARE(model.applyController()->readOnlyReason(),
             u"This is a sample. Plug in an iPhone or iPad to apply a layout."_s);
  }

  // The sample walk-through

  void theSampleWalksThroughTheStepsAndMakesTheMovedLayoutTheBase() {
    AppModel& model = makeModel();
    model.select(DeviceSession::kSampleID);
    // The walk makes the moved layout the new base, and the app library has to come through that
    // unchanged.
    const auto library = model.editor()->baseLibrary();
    swapFirstTwoDockItems(model);
    const auto moved = LayoutFingerprint(model.editor()->draft().layout);

    model.applyController()->openApplySheet();
    StageRecorder recorder(model);
    // Watches the telemetry itself. At the collector, an event that is merely late would look like
    // one that was never sent.
    QSignalSpy posted(m_telemetry.get(), &Telemetry::posted);
    model.applyController()->confirmApply();
    // 0.65 + 1.1 + 0.65 + 0.65 seconds.
    m_clock.advance(3049ms);
    // The four delays add up to 3050 ms, so at 3049 the walk is still in its last step, and one
    // more millisecond ends it.
    QCOMPARE(model.applyController()->applyStage(), ApplyController::ApplyStage::Running);
    m_clock.advance(1ms);
    QCOMPARE(model.applyController()->applyStage(), ApplyController::ApplyStage::Done);
    QCOMPARE(recorder.steps, kFourSteps);
    QVERIFY(model.applyController()->applyMatches());
    QCOMPARE(model.applyController()->applyMismatches(), 0);
    QCOMPARE(LayoutFingerprint(model.editor()->baseLayout()), moved);
    QCOMPARE(LayoutFingerprint(model.editor()->draft().layout), moved);
    QVERIFY(model.editor()->draft().shelf.empty());
    QVERIFY(!model.editor()->canUndo());
    QCOMPARE(model.editor()->baseLibrary(), library);
    QVERIFY(posted.isEmpty());  // no usage event for the walk-through
    // The folder for stored data was never created, so the walk left neither a backup nor a draft
    // on disk.
    QVERIFY(!std::filesystem::exists(folder() / "support" / "Velloray"));
  }

  // Unlike a real write, the sample's walk is given up when its sheet closes: the base stays as it
  // was, and the draft keeps its edit.
  void closingTheWalkThroughMidwayChangesNothing() {
    AppModel& model = makeModel();
    model.select(DeviceSession::kSampleID);
    const auto base = LayoutFingerprint(model.editor()->baseLayout());
    swapFirstTwoDockItems(model);
    const auto moved = LayoutFingerprint(model.editor()->draft().layout);

    model.applyController()->openApplySheet();
    // Connected after the edit, so that it covers only what the walk does to the base.
    QSignalSpy baseChanged(model.editor(), &DraftEditor::baseChanged);
    // Closed as soon as the walk reaches the writing step.
    connect(model.applyController(), &ApplyController::applySheetChanged, &model, [&model] {
      // The first step lasts 650 ms, so advancing the clock by that much brings step 1 and closes
      // the sheet from inside the signal.
      if (model.applyController()->applyStep() == 1) {
        model.applyController()->closeApplySheet();
      }
    });
    model.applyController()->confirmApply();
    m_clock.advance(650ms);
    QVERIFY(!model.applyController()->applySheetOpen());
    // Well past the walk's end, nothing has happened since the close.
    m_clock.advance(60s);
    QVERIFY(baseChanged.isEmpty());
    QVERIFY(!model.applyController()->applySheetOpen());
    QCOMPARE(LayoutFingerprint(model.editor()->baseLayout()), base);
    QCOMPARE(LayoutFingerprint(model.editor()->draft().layout), moved);
  }

  // With no changes there is nothing to apply, so the confirmation leaves the sheet as it is.
  void anUnchangedSampleDraftDoesNothing() {
    AppModel& model = makeModel();
    model.select(DeviceSession::kSampleID);
    model.applyController()->openApplySheet();
    // Made after the sheet was opened, so that the opening itself isn't counted.
    QSignalSpy changed(model.applyController(), &ApplyController::applySheetChanged);
    model.applyController()->confirmApply();  // a walk would have entered its first step by now
    QVERIFY(changed.isEmpty());
    QCOMPARE(model.applyController()->applyStage(), ApplyController::ApplyStage::Confirm);
  }

  // A demo action calls back when it is through. For "confirm" that has to be the end of the walk,
  // or a script's next action would run over a sheet that is still busy.
  void theConfirmDemoActionWaitsForTheOutcome() {
    AppModel& model = makeModel();
    model.select(DeviceSession::kSampleID);
    swapFirstTwoDockItems(model);
    bool done = false;
    velloray::app::runDemoAction(model, u"apply"_s, [] {});
    QCOMPARE(model.applyController()->applyStage(), ApplyController::ApplyStage::Confirm);
    // If the check inside fails, it leaves the callback before done is set, so the last check
    // fails too.
    velloray::app::runDemoAction(model, u"confirm"_s, [&] {
      QCOMPARE(model.applyController()->applyStage(), ApplyController::ApplyStage::Done);
      done = true;
    });
    // The callback must not come from within the call itself. The clock hasn't moved yet, so the
    // walk is still in its first step.
    QVERIFY(!done);
    m_clock.advance(60s);
    QVERIFY(done);
  }
};

// Makes a core application without a GUI: the tests run without a display but still have the event
// loop their signal waits need.
QTEST_GUILESS_MAIN(ApplyControllerTests)
#include "ApplyControllerTests.moc"
