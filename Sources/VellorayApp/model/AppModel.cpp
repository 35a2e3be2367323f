#include "VellorayApp/model/AppModel.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QTimeZone>
#include <cmath>
#include <memory>
#include <utility>

#include "AgentBridge/AgentSocket.h"
#include "DeviceLink/DeviceLinkError.h"
#include "VellorayApp/device/DeviceWords.h"
#include "VellorayApp/model/SampleData.h"
#include "VellorayApp/program/Telemetry.h"
#include "VellorayCore/AppSupport.h"

using namespace Qt::StringLiterals;

namespace velloray::app {

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

// What the poll lists for a device it could not read.
core::DeviceInfo placeholderInfo(const std::string& udid) {
  core::DeviceInfo info;
  info.udid = udid;
  info.name = "iPhone or iPad";
  return info;
}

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

AppModel::AppModel(Options options, QObject* parent)
    : QObject(parent),
      m_options(completed(std::move(options))),
      m_backupStore(m_options.applicationSupport / "Velloray" / "backups") {
  m_metrics = SampleData::metrics();
  m_noticeTimer.setSingleShot(true);
  // The dismissal runs on the monotonic clock Qt's timers use; a hovered banner stays.
  connect(&m_noticeTimer, &QTimer::timeout, this, [this] {
    if (!m_noticeHovered) {
      setNotice({});
    }
  });
  connect(this, &AppModel::librarySearchChanged, this, [this] { showFilteredLibrary(false); });
  m_draftWriter.setMaxThreadCount(1);
  m_pollTimer.setSingleShot(true);
  connect(&m_pollTimer, &QTimer::timeout, this,
          [this] { refreshDevices([this] { scheduleNextRound(); }); });
  // Enough for a poll round, two loads and an apply in flight at once.
  m_workers.setMaxThreadCount(5);
}

AppModel::~AppModel() { shutDown(); }

void AppModel::shutDown() {
  m_shutDown = true;
  m_pollTimer.stop();
  m_noticeTimer.stop();
  m_agents.stopAgentBridge();
  m_applyFlow.stopForTeardown();
  // Jobs not yet begun are dropped; a device read or an icon decode under way is waited for.
  m_workers.clear();
  m_workers.waitForDone();
  // Every save already asked for reaches the disk.
  m_draftWriter.waitForDone();
}

bool AppModel::requestQuit() {
  if (!m_applyFlow.writing()) {
    return true;
  }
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
  return u"Velloray is writing to your "_s + deviceWord(m_info) + u". Quit anyway?"_s;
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
  refreshDevices([this] { scheduleNextRound(); });
}

void AppModel::scheduleNextRound() {
  if (!m_shutDown) {
    m_pollTimer.start(m_options.pollInterval);
  }
}

void AppModel::refreshDevices(std::function<void()> done) {
  auto finish = [this, done = std::move(done)] {
    Q_EMIT devicesRefreshed();
    if (done) {
      done();
    }
  };
  if (m_options.sampleOnly || m_roundRunning || m_shutDown) {
    finish();
    return;
  }
  m_roundRunning = true;
  DeviceAccess* access = m_options.deviceAccess;
  m_workers.start([this, access, previous = m_devices, finish]() {
    auto result = std::make_shared<RoundResult>(runRound(access, previous));
    QMetaObject::invokeMethod(
        this,
        [this, result, finish] {
          m_roundRunning = false;
          applyRound(std::move(*result));
          finish();
        },
        Qt::QueuedConnection);
  });
}

AppModel::RoundResult AppModel::runRound(DeviceAccess* access,
                                         const std::vector<DeviceEntry>& previous) {
  RoundResult result;
  if (access == nullptr) {
    return result;
  }
  auto listed = access->listDevices();
  if (!listed) {
    return result;  // usbmuxd unreachable or its answer unreadable: no devices
  }
  for (const AttachedRecord& record : *listed) {
    if (record.connectionType != "USB") {
      continue;
    }
    const DeviceEntry* before = nullptr;
    for (const DeviceEntry& entry : previous) {
      if (entry.id == record.udid) {
        before = &entry;
        break;
      }
    }
    if (before != nullptr && !before->problem && before->attached == record) {
      result.entries.push_back(*before);
      continue;
    }
    auto info = access->info(record);
    if (info) {
      result.entries.push_back(DeviceEntry{record.udid, *info, record, std::nullopt, std::nullopt});
      continue;
    }
    const DeviceFailure& failure = info.error();
    // Only a device error carries the advice the problem card picks from.
    result.entries.push_back(
        DeviceEntry{record.udid, placeholderInfo(record.udid), record, failure.description(),
                    failure.deviceError ? std::optional(failure) : std::nullopt});
    // A device that keeps failing is reported once, when its problem first appears.
    if (before == nullptr || !before->problem) {
      result.problemKinds.push_back(kindOf(failure));
    }
  }
  return result;
}

void AppModel::applyRound(RoundResult result) {
  for (const QString& kind : result.problemKinds) {
    report(u"device_problem"_s, {{u"kind"_s, kind}});
  }
  setDevices(std::move(result.entries));
  const bool selectedGone = !m_selectedID.isEmpty() && m_selectedID != kSampleID &&
                            std::none_of(m_devices.begin(), m_devices.end(),
                                         [&](const auto& e) { return qs(e.id) == m_selectedID; });
  // While a sheet is open the selection stays, so an apply in progress is not torn down.
  if (selectedGone && !m_applyFlow.applySheetOpen()) {
    // A load still on its way belongs to the device that left; what it brings must not
    // replace the welcome view.
    bumpLoadGeneration();
    setSelectedID({});
    setPhase(Phase::Welcome);
  }
  if (m_selectedID.isEmpty()) {
    for (const DeviceEntry& entry : m_devices) {
      if (!entry.problem) {
        select(qs(entry.id));
        break;
      }
    }
  }
}

void AppModel::setDevices(std::vector<DeviceEntry> entries) {
  if (entries == m_devices) {
    return;
  }
  m_devices = std::move(entries);
  m_deviceList.setEntries(m_devices);
}

void AppModel::addUntrustedDemoDevice() {
  std::vector<DeviceEntry> entries = m_devices;
  const DeviceFailure failure{devicelink::DeviceLinkError::notTrusted().description(), true,
                              "notTrusted"};
  entries.push_back(DeviceEntry{"demo-untrusted", placeholderInfo("demo-untrusted"),
                                AttachedRecord{0, "demo-untrusted", "USB"}, failure.message,
                                failure});
  setDevices(std::move(entries));
}

void AppModel::select(const QString& id) {
  if (id == m_selectedID && m_phase == Phase::Ready) {
    return;
  }
  setSelectedID(id);
  if (id == kSampleID) {
    report(u"sample_opened"_s);
    loadSample();
    return;
  }
  for (const DeviceEntry& entry : m_devices) {
    if (qs(entry.id) == id) {
      if (entry.attached && !entry.problem) {
        load(*entry.attached);
      }
      return;
    }
  }
}

void AppModel::reload() {
  if (m_selectedID.isEmpty()) {
    return;
  }
  setPhase(Phase::Loading);
  if (m_selectedID == kSampleID) {
    loadSample();
    return;
  }
  for (const DeviceEntry& entry : m_devices) {
    if (qs(entry.id) == m_selectedID && entry.attached) {
      load(*entry.attached);
      return;
    }
  }
  // The selected device has gone (or was never attached): there is nothing to read.
  setPhase(Phase::Welcome);
}

void AppModel::load(const AttachedRecord& device) {
  bumpLoadGeneration();
  const int generation = m_loadGeneration;
  setPhase(Phase::Loading);
  DeviceAccess* access = m_options.deviceAccess;
  m_workers.start([this, access, device, generation] {
    using SnapshotResult = core::Result<core::DeviceSnapshot, DeviceFailure>;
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
  if (generation != m_loadGeneration) {
    Q_EMIT loadFinished(generation);  // a later load or the sample superseded this one
    return;
  }
  if (m_draftHeldFor == generation) {
    m_draftHeldFor = 0;
  }
  if (!result) {
    report(u"device_problem"_s, {{u"kind"_s, kindOf(result.error())}});
    setPhase(Phase::Failed, qs(result.error().description()));
    Q_EMIT loadFinished(generation);
    return;
  }
  core::DeviceSnapshot snapshot = std::move(result).value();
  const std::string udid = snapshot.info.udid;
  setInfo(snapshot.info);
  setMetrics(snapshot.metrics);
  m_installed = snapshot.apps;
  Q_EMIT installedChanged();

  std::vector<core::InstalledApp> library;
  for (core::InstalledApp& app : core::AppLibrary::libraryOnly(snapshot.apps, snapshot.layout)) {
    if (!app.launchProhibited && !app.isAppClip) {
      library.push_back(std::move(app));
    }
  }
  m_baseLayout = snapshot.layout;
  m_baseLibrary = library;
  Q_EMIT baseChanged();
  core::Draft deviceDraft{std::move(snapshot.layout), {}, std::move(library)};
  std::optional<KeptArrangement> kept = std::exchange(m_keptArrangement, std::nullopt);
  const bool keepDraft = std::exchange(m_keepDraftFor, std::string()) == udid;
  if (keepDraft) {
    rebaseDraft(deviceDraft);
  } else if (kept && kept->loadGeneration == generation) {
    // The draft file already holds the kept arrangement against this layout.
    reset(std::move(deviceDraft), std::move(kept->draft));
  } else {
    reset(std::move(deviceDraft));
    restoreSavedDraft(udid);
  }

  m_appNames.clear();
  for (const core::InstalledApp& app : m_installed) {
    const QString id = qs(app.bundleID);
    if (!m_appNames.contains(id)) {
      m_appNames.insert(id, qs(app.name));
    }
  }
  Q_EMIT appNamesChanged();
  m_iconStore.setIcons({});
  setBackups(core::isSafePathComponent(udid) ? m_backupStore.list(udid)
                                             : std::vector<core::BackupRecord>());
  setPhase(Phase::Ready);
  report(u"device_connected"_s);
  m_iconStore.loadIcons(device, generation);
  Q_EMIT loadFinished(generation);
}

void AppModel::reloadKeepingDraft() {
  if (!m_info || isSample() || m_selectedID != qs(m_info->udid)) {
    return;
  }
  m_keepDraftFor = m_info->udid;
  reload();
}

void AppModel::holdDraftUntilLoaded() { m_draftHeldFor = m_loadGeneration; }

void AppModel::loadSample() {
  bumpLoadGeneration();
  m_keepDraftFor.clear();  // the sample replaces the draft
  core::DeviceInfo info;
  info.udid = "sample";
  info.name = "Sample iPhone";
  info.productType = "Sample";
  info.productVersion = "27.0";
  info.deviceClass = "iPhone";
  setInfo(info);
  setMetrics(SampleData::metrics());
  m_installed.clear();
  Q_EMIT installedChanged();
  m_baseLayout = SampleData::layout();
  m_baseLibrary = SampleData::libraryApps();
  Q_EMIT baseChanged();
  reset(core::Draft{m_baseLayout, {}, m_baseLibrary});
  m_appNames.clear();
  for (const SampleData::App& app : SampleData::apps()) {
    m_appNames.insert(app.identifier, app.name);
  }
  Q_EMIT appNamesChanged();
  m_iconStore.setIcons(SampleData::macIcons());
  setBackups({});
  setPhase(Phase::Ready);
}

QString AppModel::name(const QString& identifier) const { return m_appNames.value(identifier); }

// Notices

void AppModel::showNotice(const QString& text, double seconds) {
  setNotice(text);
  scheduleNoticeDismissal(seconds);
}

void AppModel::scheduleNoticeDismissal(double seconds) {
  m_noticeTimer.stop();
  const double scaled = seconds * 1000.0 * m_options.noticeTimeScale;
  m_noticeTimer.start(std::chrono::milliseconds(static_cast<qint64>(std::lround(scaled))));
}

void AppModel::setNoticeHovered(bool hovered) {
  if (hovered == m_noticeHovered) {
    return;
  }
  m_noticeHovered = hovered;
  Q_EMIT noticeHoveredChanged();
  if (hovered) {
    m_noticeTimer.stop();
  } else if (!m_notice.isEmpty()) {
    scheduleNoticeDismissal(1.5);
  }
}

// Backups

void AppModel::setBackups(std::vector<core::BackupRecord> backups) {
  if (backups == m_backups) {
    return;
  }
  m_backups = std::move(backups);
  m_backupList.setBackups(m_backups);
}

// Plain setters

QString AppModel::deviceName() const { return m_info ? qs(m_info->name) : QString(); }

QString AppModel::productVersion() const { return m_info ? qs(m_info->productVersion) : QString(); }

void AppModel::setArrangeOpen(bool open) {
  if (open == m_arrangeOpen) {
    return;
  }
  m_arrangeOpen = open;
  Q_EMIT arrangeOpenChanged();
}

void AppModel::setOpenFolder(const QString& folderID) {
  if (folderID == m_openFolder) {
    return;
  }
  m_openFolder = folderID;
  Q_EMIT openFolderChanged();
}

void AppModel::setSearch(const QString& text) {
  if (text == m_search) {
    return;
  }
  m_search = text;
  Q_EMIT searchChanged();
}

void AppModel::setLibrarySearch(const QString& text) {
  if (text == m_librarySearch) {
    return;
  }
  m_librarySearch = text;
  Q_EMIT librarySearchChanged();
}

void AppModel::setPhase(Phase phase, const QString& failureMessage) {
  if (phase == m_phase && failureMessage == m_failureMessage) {
    return;
  }
  m_phase = phase;
  m_failureMessage = failureMessage;
  Q_EMIT phaseChanged();
}

void AppModel::setSelectedID(const QString& id) {
  if (id == m_selectedID) {
    return;
  }
  m_selectedID = id;
  Q_EMIT selectedIDChanged();
}

void AppModel::setInfo(std::optional<core::DeviceInfo> info) {
  if (info == m_info) {
    return;
  }
  m_info = std::move(info);
  Q_EMIT infoChanged();
}

void AppModel::setMetrics(core::GridMetrics metrics) {
  if (metrics == m_metrics) {
    return;
  }
  m_metrics = std::move(metrics);
  Q_EMIT metricsChanged();
}

void AppModel::setNotice(const QString& text) {
  if (text == m_notice) {
    return;
  }
  m_notice = text;
  Q_EMIT noticeChanged();
}

void AppModel::bumpLoadGeneration() {
  ++m_loadGeneration;
  Q_EMIT loadGenerationChanged();
}

void AppModel::report(const QString& event, const QMap<QString, QString>& properties) {
  if (m_options.telemetry != nullptr) {
    m_options.telemetry->send(event, properties);
  }
}

QString AppModel::kindOf(const DeviceFailure& failure) {
  return failure.deviceError ? Telemetry::kindOfDeviceError(qs(failure.message))
                             : Telemetry::kOtherKind;
}

}  // namespace velloray::app
