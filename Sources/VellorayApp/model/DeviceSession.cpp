/*
 * Keeps the list of attached devices current by polling, and holds what is known of the selected
 * one. A round runs on a worker against a copy of the list, and its result returns to the main
 * thread through a queued call, where applyRound stores and announces it. The next round is
 * scheduled only after that, so rounds do not overlap. The setters signal only on a real change,
 * while the load generation signals each time it is raised.
 */
#include "VellorayApp/model/DeviceSession.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "VellorayApp/model/SampleData.h"
#include "VellorayApp/model/Workers.h"
#include "VellorayApp/program/Telemetry.h"

using namespace Qt::StringLiterals;

namespace velloray::app {

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

// Stands in for the info of a device that could not be read; the UDID is kept so that the entry
// can still be matched and selected.
core::DeviceInfo placeholderInfo(const std::string& udid) {
  core::DeviceInfo info;
  info.udid = udid;
  info.name = "iPhone or iPad";
  return info;
}

DeviceSession::DeviceSession(Options options, Workers& workers, QObject* parent)
    : QObject(parent), m_options(options), m_workers(workers), m_metrics(SampleData::metrics()) {
  // Single-shot, because each round restarts the timer when it ends. With an interval of 2000 ms
  // and a round of 500 ms, rounds begin about 2500 ms apart.
  m_pollTimer.setSingleShot(true);
  connect(&m_pollTimer, &QTimer::timeout, this,
          [this] { refreshDevices([this] { scheduleNextRound(); }); });
}

std::optional<AttachedRecord> DeviceSession::attached(const QString& id) const {
  for (const DeviceEntry& entry : m_devices) {
    if (qs(entry.id) == id) {
      return entry.attached;
    }
  }
  return std::nullopt;
}

// The poll

void DeviceSession::startPolling() {
  refreshDevices([this] { scheduleNextRound(); });
}

void DeviceSession::stop() {
  // A round already on a worker still comes back and calls scheduleNextRound; the flag keeps it
  // from starting the timer again.
  m_stopped = true;
  m_pollTimer.stop();
}

void DeviceSession::scheduleNextRound() {
  if (!m_stopped) {
    m_pollTimer.start(m_options.pollInterval);
  }
}

void DeviceSession::refreshDevices(std::function<void()> done) {
  auto finish = [this, done = std::move(done)] {
    Q_EMIT devicesRefreshed();
    if (done) {
      done();
    }
  };
  // A skipped call still signals and runs done, at once and with the list as it stands. A caller
  // that arrives during a round therefore does not wait for that round's result.
  if (m_options.sampleOnly || m_roundRunning || m_stopped) {
    finish();
    return;
  }
  m_roundRunning = true;
  DeviceAccess* access = m_options.deviceAccess;
  // The worker gets its own copy of the list, so the main thread may change m_devices while the
  // round runs.
  m_workers.start([this, access, previous = m_devices, finish]() {
    auto result = std::make_shared<RoundResult>(runRound(access, previous));
    QMetaObject::invokeMethod(
        this,
        [this, result, finish] {
          // Cleared before the signals and done, so a refresh they ask for starts a new round
          // instead of being skipped.
          m_roundRunning = false;
          applyRound(std::move(*result));
          finish();
        },
        Qt::QueuedConnection);
  });
}

// Works only from its arguments and touches no member, which is what lets it run on a worker.
DeviceSession::RoundResult DeviceSession::runRound(DeviceAccess* access,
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
    // A healthy device whose record is unchanged keeps its entry without being asked again. A new
    // device, a changed record or an earlier problem leads to a fresh info call, so a failing
    // device is retried every round.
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

void DeviceSession::applyRound(RoundResult result) {
  if (m_options.telemetry != nullptr) {
    for (const QString& kind : result.problemKinds) {
      m_options.telemetry->send(u"device_problem"_s, {{u"kind"_s, kind}});
    }
  }
  setDevices(std::move(result.entries));
  // Emitted even when the list is the same, so a listener that put off a decision, as AppModel
  // does while the apply sheet is open, gets another chance each round.
  Q_EMIT devicesListed();
}

void DeviceSession::setDevices(std::vector<DeviceEntry> entries) {
  if (entries == m_devices) {
    return;
  }
  m_devices = std::move(entries);
  m_deviceList.setEntries(m_devices);
}

void DeviceSession::listDevice(DeviceEntry entry) {
  // Works on a copy, so that setDevices still sees a difference from m_devices and updates the
  // list model.
  std::vector<DeviceEntry> entries = m_devices;
  entries.push_back(std::move(entry));
  setDevices(std::move(entries));
}

QString DeviceSession::kindOf(const DeviceFailure& failure) {
  return failure.deviceError ? Telemetry::kindOfDeviceError(qs(failure.message))
                             : Telemetry::kOtherKind;
}

// Setters

QString DeviceSession::deviceName() const { return m_info ? qs(m_info->name) : QString(); }

QString DeviceSession::productVersion() const {
  return m_info ? qs(m_info->productVersion) : QString();
}

void DeviceSession::setPhase(Phase phase, const QString& failureMessage) {
  // The message counts as well as the phase: a second failure with another text is signalled, the
  // same one is not.
  if (phase == m_phase && failureMessage == m_failureMessage) {
    return;
  }
  m_phase = phase;
  m_failureMessage = failureMessage;
  Q_EMIT phaseChanged();
}

void DeviceSession::setSelectedID(const QString& id) {
  if (id == m_selectedID) {
    return;
  }
  m_selectedID = id;
  Q_EMIT selectedIDChanged();
}

void DeviceSession::setInfo(std::optional<core::DeviceInfo> info) {
  if (info == m_info) {
    return;
  }
  m_info = std::move(info);
  Q_EMIT infoChanged();
}

void DeviceSession::setMetrics(core::GridMetrics metrics) {
  if (metrics == m_metrics) {
    return;
  }
  m_metrics = std::move(metrics);
  Q_EMIT metricsChanged();
}

void DeviceSession::bumpLoadGeneration() {
  ++m_loadGeneration;
  Q_EMIT loadGenerationChanged();
}

}  // namespace velloray::app
