/*
 * Carries a device or the sample from selection to the window: select and reload find the device's
 * entry, load reads it on a worker, and applySnapshot, back on the main thread, spreads the result
 * over session, editor, names, icons and backups. loadSample fills the same places in one
 * synchronous call. The session's load generation ties them together: load and loadSample raise
 * it, and a result that carries an older number is dropped. Poll rounds end in followDeviceList,
 * which may release the selection or make one.
 */
#include "VellorayApp/model/AppModel.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QTimeZone>
#include <cmath>
#include <memory>
#include <utility>

#include "AgentBridge/AgentSocket.h"
#include "VellorayApp/device/DeviceWords.h"
#include "VellorayApp/model/SampleData.h"
#include "VellorayApp/program/Telemetry.h"
#include "VellorayCore/AppSupport.h"

using namespace Qt::StringLiterals;

namespace velloray::app {

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

// Fills the two paths a caller may leave empty, before any member is built from them; the other
// options pass through as given.
AppModelOptions completed(AppModelOptions options) {
  if (options.applicationSupport.empty()) {
    options.applicationSupport = core::applicationSupportFolder();
  }
  if (options.agentSocketPath.empty()) {
    options.agentSocketPath = bridge::AgentSocket::defaultPath();
  }
  return options;
}

}  // namespace

// m_options is declared first because the members after it are built from the completed options,
// the backup store and the clock among them. The editor's colour callback holds a reference to
// m_iconStore, which is declared before m_editor and so outlives it.
AppModel::AppModel(Options options, QObject* parent)
    : QObject(parent),
      m_options(completed(std::move(options))),
      m_backupStore(m_options.applicationSupport / "Velloray" / "backups"),
      m_session({m_options.sampleOnly, m_options.pollInterval, m_options.deviceAccess,
                 m_options.telemetry},
                m_workers, this),
      m_editor(
          {m_options.applicationSupport, m_options.standalone, m_options.telemetry}, m_session,
          m_notice, m_canvas,
          [&icons = m_iconStore](const core::Item& item) { return icons.colorKey(item); }, this) {
  connect(&m_session, &DeviceSession::devicesListed, this, &AppModel::followDeviceList);
  connect(&m_editor, &DraftEditor::draftChanged, m_canvas.keyboard(),
          &CanvasKeyboard::draftChanged);
  // The quit question contains the device's word, so it changes with the device info.
  connect(&m_session, &DeviceSession::infoChanged, this, &AppModel::quitQuestionChanged);
}

AppModel::~AppModel() { shutDown(); }

// The poll and the agent bridge stop before the workers are joined, so they no longer hand out
// jobs while the join waits. The destructor runs this again after an explicit call, so each step
// has to bear being repeated.
void AppModel::shutDown() {
  m_shutDown = true;
  m_session.stop();
  m_notice.stop();
  m_agents.stopAgentBridge();
  m_applyFlow.stopForTeardown();
  // Jobs not yet begun are dropped; a device read or an icon decode under way is waited for.
  m_workers.stopAndJoin();
  // Every save already asked for reaches the disk.
  m_editor.waitForDraftFile();
}

bool AppModel::requestQuit() {
  if (!m_applyFlow.writing()) {
    return true;
  }
  // Asking again while the question is open still answers false but emits no second signal.
  if (!m_askingToQuit) {
    m_askingToQuit = true;
    Q_EMIT askingToQuitChanged();
  }
  return false;
}

void AppModel::cancelQuit() {
  if (m_askingToQuit) {
    m_askingToQuit = false;
    Q_EMIT askingToQuitChanged();
  }
}

QString AppModel::quitQuestion() const {
  return u"Velloray is writing to your "_s + deviceWord(m_session.info()) + u". Quit anyway?"_s;
}

AppModel& AppModel::shared(const Options& options) {
  static AppModel* const instance = new AppModel(options);  // lives until the process ends
  return *instance;
}

// Devices and the poll

void AppModel::start() {
  if (m_started) {
    return;
  }
  m_agents.updateAgentBridge();
  m_started = true;
  Q_EMIT startedChanged();
  m_session.startPolling();
}

void AppModel::followDeviceList() {
  const std::vector<DeviceEntry>& devices = m_session.deviceEntries();
  const QString selected = m_session.selectedID();
  // The sample is never in the device list, so its absence there does not count as having left.
  const bool selectedGone = !selected.isEmpty() && selected != DeviceSession::kSampleID &&
                            std::none_of(devices.begin(), devices.end(),
                                         [&](const auto& e) { return qs(e.id) == selected; });
  // While a sheet is open the selection stays, so an apply in progress is not torn down.
  if (selectedGone && !m_applyFlow.applySheetOpen()) {
    // A load still on its way belongs to the device that left; what it brings must not
    // replace the welcome view.
    m_session.bumpLoadGeneration();
    // Clearing the selection here lets the loop below pick another healthy device in the same
    // round.
    m_session.setSelectedID({});
    m_session.setPhase(DeviceSession::Phase::Welcome);
  }
  if (m_session.selectedID().isEmpty()) {
    for (const DeviceEntry& entry : devices) {
      // A device with a problem is passed over, so the welcome view stays until some entry is
      // healthy.
      if (!entry.problem) {
        select(qs(entry.id));
        break;
      }
    }
  }
}

void AppModel::select(const QString& id) {
  // Only a selection that is already Ready is left alone; choosing the same device after a failed
  // load reads it again.
  if (id == m_session.selectedID() && m_session.phase() == DeviceSession::Phase::Ready) {
    return;
  }
  m_session.setSelectedID(id);
  if (id == DeviceSession::kSampleID) {
    report(u"sample_opened"_s);
    loadSample();
    return;
  }
  for (const DeviceEntry& entry : m_session.deviceEntries()) {
    if (qs(entry.id) == id) {
      if (entry.attached && !entry.problem) {
        load(*entry.attached);
      }
      return;
    }
  }
}

void AppModel::reload() {
  if (m_session.selectedID().isEmpty()) {
    return;
  }
  // Set before the lookup, so the view shows loading at once; each path below moves on from it:
  // the sample to Ready, a device through load, a missing one to Welcome.
  m_session.setPhase(DeviceSession::Phase::Loading);
  if (m_session.selectedID() == DeviceSession::kSampleID) {
    loadSample();
    return;
  }
  for (const DeviceEntry& entry : m_session.deviceEntries()) {
    if (qs(entry.id) == m_session.selectedID() && entry.attached) {
      load(*entry.attached);
      return;
    }
  }
  // The selected device has gone (or was never attached): there is nothing to read.
  m_session.setPhase(DeviceSession::Phase::Welcome);
}

void AppModel::load(const AttachedRecord& device) {
  m_session.bumpLoadGeneration();
  // The number travels with the job and comes back with its result. If this load is 4 and the
  // person opens the sample meanwhile, the generation becomes 5 and the result of 4 is dropped in
  // applySnapshot.
  const int generation = m_session.loadGeneration();
  m_session.setPhase(DeviceSession::Phase::Loading);
  DeviceAccess* access = m_options.deviceAccess;
  m_workers.start([this, access, device, generation] {
    using SnapshotResult = core::Result<core::DeviceSnapshot, DeviceFailure>;
    // A missing device link becomes an ordinary failure, so it reaches the Failed phase by the
    // same path as a read that went wrong. The shared pointer lets the queued call carry the
    // snapshot without copying it.
    auto result = std::make_shared<SnapshotResult>(
        access != nullptr
            ? access->snapshot(device)
            : SnapshotResult(core::fail(DeviceFailure{"No device link is available.", false, {}})));
    QMetaObject::invokeMethod(
        this,
        [this, generation, device, result] {
          applySnapshot(generation, device, std::move(*result));
        },
        Qt::QueuedConnection);
  });
}

void AppModel::applySnapshot(int generation, const AttachedRecord& device,
                             core::Result<core::DeviceSnapshot, DeviceFailure> result) {
  if (generation != m_session.loadGeneration()) {
    Q_EMIT loadFinished(generation);  // a later load or the sample superseded this one
    return;
  }
  // Told to the editor for failures too, but not for superseded loads, which have returned above.
  m_editor.loadEnded(generation);
  if (!result) {
    report(u"device_problem"_s, {{u"kind"_s, DeviceSession::kindOf(result.error())}});
    // The info, metrics, layout and names of the previous load stay in place after a failure; only
    // the phase and its message change.
    m_session.setPhase(DeviceSession::Phase::Failed, qs(result.error().description()));
    Q_EMIT loadFinished(generation);
    return;
  }
  core::DeviceSnapshot snapshot = std::move(result).value();
  const std::string udid = snapshot.info.udid;
  m_session.setInfo(snapshot.info);
  m_session.setMetrics(snapshot.metrics);
  // A copy, because snapshot.apps is still needed for the library below.
  m_installed = snapshot.apps;
  Q_EMIT installedChanged();

  // Has to be built before the layout is moved into the editor, since libraryOnly reads that
  // layout. Apps that may not be launched and app clips are left out here but stay in m_installed,
  // so their names can still be looked up.
  std::vector<core::InstalledApp> library;
  for (core::InstalledApp& app : core::AppLibrary::libraryOnly(snapshot.apps, snapshot.layout)) {
    if (!app.launchProhibited && !app.isAppClip) {
      library.push_back(std::move(app));
    }
  }
  m_editor.showDeviceLayout(generation, udid, std::move(snapshot.layout), std::move(library));

  m_appNames.clear();
  for (const core::InstalledApp& app : m_installed) {
    const QString id = qs(app.bundleID);
    // When two entries share a bundle id, the first one's name is kept.
    if (!m_appNames.contains(id)) {
      m_appNames.insert(id, qs(app.name));
    }
  }
  Q_EMIT appNamesChanged();
  // Removes the previous device's icons; the new ones are asked for once the phase is Ready, so
  // the layout does not wait for them.
  m_iconStore.setIcons({});
  // The UDID comes from the device, so it is checked as a path component before the store is asked
  // for it; a UDID that fails the check gets an empty list.
  setBackups(core::isSafePathComponent(udid) ? m_backupStore.list(udid)
                                             : std::vector<core::BackupRecord>());
  m_session.setPhase(DeviceSession::Phase::Ready);
  report(u"device_connected"_s);
  m_iconStore.loadIcons(device, generation);
  Q_EMIT loadFinished(generation);
}

void AppModel::reloadKeepingDraft() {
  // After a failed load the info can still describe an earlier device than the selected one. The
  // draft is kept only when both name the same device, and never for the sample.
  if (!m_session.info() || m_session.isSample() ||
      m_session.selectedID() != qs(m_session.info()->udid)) {
    return;
  }
  // The editor has to know before the reload starts which device's next load keeps the draft.
  m_editor.keepDraftOnLoadOf(m_session.info()->udid);
  reload();
}

void AppModel::loadSample() {
  // A device read still under way now carries an old generation, so its result cannot replace the
  // sample.
  m_session.bumpLoadGeneration();
  core::DeviceInfo info;
  info.udid = "sample";
  info.name = "Sample iPhone";
  info.productType = "Sample";
  info.productVersion = "27.0";
  info.deviceClass = "iPhone";
  m_session.setInfo(info);
  m_session.setMetrics(SampleData::metrics());
  m_installed.clear();
  Q_EMIT installedChanged();
  m_editor.showSample(SampleData::layout(), SampleData::libraryApps());
  m_appNames.clear();
  for (const SampleData::App& app : SampleData::apps()) {
    m_appNames.insert(app.identifier, app.name);
  }
  Q_EMIT appNamesChanged();
  m_iconStore.setIcons(SampleData::macIcons());
  setBackups({});
  m_session.setPhase(DeviceSession::Phase::Ready);
}

QString AppModel::name(const QString& identifier) const { return m_appNames.value(identifier); }

// Backups

void AppModel::setBackups(std::vector<core::BackupRecord> backups) {
  // An unchanged list leaves the list model untouched.
  if (backups == m_backups) {
    return;
  }
  m_backups = std::move(backups);
  m_backupList.setBackups(m_backups);
}

void AppModel::refreshBackups() {
  if (m_session.info() && core::isSafePathComponent(m_session.info()->udid)) {
    setBackups(m_backupStore.list(m_session.info()->udid));
  }
}

void AppModel::report(const QString& event, const QMap<QString, QString>& properties) {
  if (m_options.telemetry != nullptr) {
    m_options.telemetry->send(event, properties);
  }
}

}  // namespace velloray::app
