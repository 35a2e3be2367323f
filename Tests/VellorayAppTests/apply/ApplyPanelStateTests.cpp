// The apply panel's state on a model reading the simulated device (on a socket in a temporary
// folder, with HOME and XDG_DATA_HOME there too) and on the sample: what the panel offers for
// real drafts, restores and read-backs.
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <memory>

#include "VellorayApp/apply/ApplyPanelState.h"
#include "VellorayApp/device/DeviceLinkAccess.h"
#include "VellorayApp/model/AppModel.h"
#include "velloray-devicesim/Simulator.h"

using namespace Qt::StringLiterals;
using velloray::app::ApplyController;
using velloray::app::ApplyPanelState;
using velloray::app::AppModel;
using velloray::app::DeviceLinkAccess;
using velloray::app::DeviceSession;

namespace {

const std::filesystem::path kScenarios = VELLORAY_SCENARIOS;

velloray::devicelink::LinkTimeouts testTimeouts() {
  velloray::devicelink::LinkTimeouts timeouts;
  timeouts.iconState = std::chrono::seconds(2);
  timeouts.iconStateSettle = std::chrono::milliseconds(20);
  return timeouts;
}

QStringList notesOf(const ApplyPanelState& state) {
  QStringList texts;
  for (const QVariant& note : state.safetyNotes()) {
    texts.append(note.toMap().value(u"text"_s).toString());
  }
  return texts;
}

}  // namespace

class ApplyPanelStateTests : public QObject {
  Q_OBJECT

  std::unique_ptr<QTemporaryDir> m_folder;
  std::unique_ptr<velloray::devicesim::Simulator> m_simulator;
  std::unique_ptr<DeviceLinkAccess> m_access;
  std::unique_ptr<AppModel> m_model;

  [[nodiscard]] std::filesystem::path folder() const { return m_folder->path().toStdString(); }

  AppModel& openDevice(const QByteArray& scenarioJson) {
    auto scenario = velloray::devicesim::parseScenario(scenarioJson.toStdString(), kScenarios);
    if (!scenario) {
      qFatal("scenario: %s", scenario.error().c_str());
    }
    velloray::devicesim::SimulatorOptions simulatorOptions;
    simulatorOptions.socketPath = folder() / "usbmuxd.sock";
    simulatorOptions.scenario = std::move(*scenario);
    auto simulator = velloray::devicesim::Simulator::start(std::move(simulatorOptions));
    if (!simulator) {
      qFatal("simulator: %s", simulator.error().c_str());
    }
    m_simulator = std::move(*simulator);

    AppModel::Options options;
    options.deviceAccess = m_access.get();
    options.applicationSupport = folder() / "support";
    options.agentSocketPath = (folder() / "agent.sock").string();
    options.applySettle = std::chrono::milliseconds(0);
    m_model = std::make_unique<AppModel>(options);
    QSignalSpy loaded(m_model.get(), &AppModel::loadFinished);
    QSignalSpy refreshed(m_model->session(), &DeviceSession::devicesRefreshed);
    m_model->session()->refreshDevices();
    if (!refreshed.wait(10000) || (loaded.isEmpty() && !loaded.wait(10000))) {
      qFatal("the simulated device did not load");
    }
    return *m_model;
  }

  AppModel& openSample() {
    AppModel::Options options;
    options.sampleOnly = true;
    options.applicationSupport = folder() / "support";
    options.agentSocketPath = (folder() / "agent.sock").string();
    options.walkThroughTimeScale = 0.01;
    m_model = std::make_unique<AppModel>(options);
    m_model->select(DeviceSession::kSampleID);
    return *m_model;
  }

  static void swapFirstTwoDockItems(AppModel& model) {
    auto draft = model.draft();
    std::swap(draft.layout.dock[0], draft.layout.dock[1]);
    model.commitDraft(std::move(draft));
  }

  void confirmAndWait(ApplyPanelState& state) {
    QSignalSpy finished(m_model->applyController(), &ApplyController::applyFinished);
    QSignalSpy loaded(m_model.get(), &AppModel::loadFinished);
    state.confirm();
    QCOMPARE(state.stage(), u"running"_s);
    QVERIFY(finished.wait(20000));
    if (m_model->session()->phase() == DeviceSession::Phase::Loading) {
      QVERIFY(loaded.wait(10000));
    }
  }

 private Q_SLOTS:
  void init() {
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
    qputenv("HOME", m_folder->filePath(u"home"_s).toLocal8Bit());
    qputenv("XDG_DATA_HOME", m_folder->filePath(u"data"_s).toLocal8Bit());
    qputenv("VELLORAY_USBMUXD_SOCKET", QByteArray::fromStdString((folder() / "usbmuxd.sock")));
    m_access = std::make_unique<DeviceLinkAccess>(testTimeouts());
  }

  void cleanup() {
    m_model.reset();
    m_access.reset();
    m_simulator.reset();
    m_folder.reset();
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
    QVERIFY(!state.doneExplanation().contains(u"iPhone"_s));
  }

  void aBlockingIssueDisablesApplyDespiteChanges() {
    AppModel& model = openDevice(R"({"devices": [{"base": "iphone-ios17.json"}]})");
    ApplyPanelState state;
    state.setAppModel(&model);
    swapFirstTwoDockItems(model);
    // Something left on the Shelf blocks every write.
    auto draft = model.draft();
    draft.shelf.push_back(draft.layout.dock.back());
    draft.layout.dock.pop_back();
    model.commitDraft(std::move(draft));
    model.applyController()->openApplySheet();
    QCOMPARE(state.stage(), u"confirm"_s);
    QCOMPARE(state.panelWidth(), 760);
    QVERIFY(state.summary() != u"No changes"_s);
    QCOMPARE(state.issues().size(), 1);
    QCOMPARE(state.primaryLabel(), u"Back up & apply"_s);
    QVERIFY(!state.primaryEnabled());
    state.confirm();  // does nothing while disabled
    QCOMPARE(state.stage(), u"confirm"_s);
  }

  void aKeptLayoutEndsWithTheCountAndARestoreOfTheSameLayoutIsAllowed() {
    AppModel& model = openDevice(R"({"devices": [{"base": "keeps-layout.json"}]})");
    ApplyPanelState state;
    state.setAppModel(&model);
    swapFirstTwoDockItems(model);
    model.applyController()->openApplySheet();
    QVERIFY(state.primaryEnabled());
    QVERIFY(state.moves().isEmpty());
    QCOMPARE(state.summary(), u"2 reordered"_s);
    confirmAndWait(state);

    QCOMPARE(state.stage(), u"done"_s);
    QCOMPARE(state.panelWidth(), 460);
    QVERIFY(!state.matches());
    QCOMPARE(state.doneTitle(), u"Written, but 2 positions differ"_s);
    QVERIFY(state.doneExplanation().startsWith(u"The iPhone arranged some things differently"_s));
    QVERIFY(state.doneExplanation().endsWith(u" Your arrangement is one Undo away."_s));
    QVERIFY(state.offersRestore());
    QVERIFY(state.dismissible());

    // The backup holds exactly what the device still shows; writing it back is still allowed.
    state.restoreBackup();
    QCOMPARE(state.stage(), u"confirm"_s);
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

    swapFirstTwoDockItems(model);
    QVERIFY(state.primaryEnabled());
    QCOMPARE(state.beforePages().size(), state.afterPages().size());
    state.confirm();
    QCOMPARE(state.stage(), u"running"_s);
    QVERIFY(!state.dismissible());
    state.dismiss();  // a running sheet stays
    QCOMPARE(state.stage(), u"running"_s);
    QTRY_COMPARE(state.stage(), u"done"_s);
    QCOMPARE(state.doneExplanation(),
             u"On a real iPhone, Velloray reads the layout back afterwards and checks every "
             u"position. This sample wasn't written anywhere."_s);
    state.dismiss();
    QCOMPARE(state.stage(), QString());
  }
};

QTEST_GUILESS_MAIN(ApplyPanelStateTests)
#include "ApplyPanelStateTests.moc"
