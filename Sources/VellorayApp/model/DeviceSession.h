// The device side of the window (`appModel.session`): the devices the poll lists, the one
// selected, where its loading stands (phase and failure), what it is (info) and the grid its
// home screen uses (metrics), and the load generation that tells a current read from a stale one.
//
// The poll runs one round at once and then one round `pollInterval` after the previous one
// finished; rounds run on the shared workers and their lists come back with queued calls. What a
// round means for the selection, and reading a device into the draft, is the root model's job: it
// listens to devicesListed() and drives the setters here. Main thread only.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QMap>
#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include "VellorayApp/device/DeviceAccess.h"
#include "VellorayApp/model/ListModels.h"
#include "VellorayCore/Device.h"

namespace velloray::app {

class Telemetry;
class Workers;

class DeviceSession : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Each AppModel has its own.")

  Q_PROPERTY(velloray::app::DeviceListModel* devices READ devices CONSTANT)
  Q_PROPERTY(QString selectedID READ selectedID NOTIFY selectedIDChanged)
  Q_PROPERTY(Phase phase READ phase NOTIFY phaseChanged)
  Q_PROPERTY(QString failureMessage READ failureMessage NOTIFY phaseChanged)
  Q_PROPERTY(bool hasInfo READ hasInfo NOTIFY infoChanged)
  Q_PROPERTY(QString deviceName READ deviceName NOTIFY infoChanged)
  Q_PROPERTY(QString productVersion READ productVersion NOTIFY infoChanged)
  Q_PROPERTY(bool isPad READ isPad NOTIFY infoChanged)
  Q_PROPERTY(bool isSample READ isSample NOTIFY selectedIDChanged)
  Q_PROPERTY(int gridColumns READ gridColumns NOTIFY metricsChanged)
  Q_PROPERTY(int gridRows READ gridRows NOTIFY metricsChanged)
  Q_PROPERTY(int dockMax READ dockMax NOTIFY metricsChanged)
  Q_PROPERTY(int maxPages READ maxPages NOTIFY metricsChanged)
  Q_PROPERTY(int loadGeneration READ loadGeneration NOTIFY loadGenerationChanged)

 public:
  enum class Phase { Welcome, Loading, Ready, Failed };
  Q_ENUM(Phase)

  static inline const QString kSampleID = QStringLiteral("sample");

  struct Options {
    bool sampleOnly = false;  // the poll never asks usbmuxd
    std::chrono::milliseconds pollInterval{2000};
    DeviceAccess* deviceAccess = nullptr;  // none: no device is ever seen
    Telemetry* telemetry = nullptr;        // device problems are reported here; may be none
  };

  DeviceSession(Options options, Workers& workers, QObject* parent = nullptr);

  [[nodiscard]] DeviceListModel* devices() { return &m_deviceList; }
  [[nodiscard]] const std::vector<DeviceEntry>& deviceEntries() const { return m_devices; }
  [[nodiscard]] QString selectedID() const { return m_selectedID; }
  [[nodiscard]] Phase phase() const { return m_phase; }
  [[nodiscard]] QString failureMessage() const { return m_failureMessage; }
  [[nodiscard]] const std::optional<core::DeviceInfo>& info() const { return m_info; }
  [[nodiscard]] bool hasInfo() const { return m_info.has_value(); }
  [[nodiscard]] QString deviceName() const;
  [[nodiscard]] QString productVersion() const;
  [[nodiscard]] bool isPad() const { return m_info && m_info->isPad(); }
  [[nodiscard]] bool isSample() const { return m_selectedID == kSampleID; }
  [[nodiscard]] const core::GridMetrics& metrics() const { return m_metrics; }
  [[nodiscard]] int gridColumns() const { return m_metrics.columns(); }
  [[nodiscard]] int gridRows() const { return m_metrics.rows(); }
  [[nodiscard]] int dockMax() const { return static_cast<int>(m_metrics.dockMaxCount()); }
  [[nodiscard]] int maxPages() const { return static_cast<int>(m_metrics.maxPages()); }
  [[nodiscard]] int loadGeneration() const { return m_loadGeneration; }
  // The attached record of a listed device; none when it is not listed or not attached.
  [[nodiscard]] std::optional<AttachedRecord> attached(const QString& id) const;

  void setSelectedID(const QString& id);
  void setPhase(Phase phase, const QString& failureMessage = {});
  void setInfo(std::optional<core::DeviceInfo> info);
  void setMetrics(core::GridMetrics metrics);
  // A load starts: whatever an earlier one brings from now on is stale.
  void bumpLoadGeneration();
  // Lists `entry` beside what the poll found, until the next round replaces the list.
  void listDevice(DeviceEntry entry);

  // Runs one round now and the next ones each pollInterval after the previous one finished.
  void startPolling();
  // One poll round; `done` runs on the main thread when it has finished.
  void refreshDevices(std::function<void()> done = {});
  // No round starts from now on.
  void stop();

  // The usage-event kind of a device failure.
  [[nodiscard]] static QString kindOf(const DeviceFailure& failure);

 Q_SIGNALS:
  void selectedIDChanged();
  void phaseChanged();
  void infoChanged();
  void metricsChanged();
  void loadGenerationChanged();
  // A round's list is in place; the selection has not been looked at yet.
  void devicesListed();
  // A poll round has finished and its list is in place.
  void devicesRefreshed();

 private:
  struct RoundResult {
    std::vector<DeviceEntry> entries;
    std::vector<QString> problemKinds;  // usage events to report
  };
  [[nodiscard]] static RoundResult runRound(DeviceAccess* access,
                                            const std::vector<DeviceEntry>& previous);
  void applyRound(RoundResult result);
  void scheduleNextRound();
  void setDevices(std::vector<DeviceEntry> entries);

  Options m_options;
  Workers& m_workers;
  std::vector<DeviceEntry> m_devices;
  DeviceListModel m_deviceList;
  QString m_selectedID;
  Phase m_phase = Phase::Welcome;
  QString m_failureMessage;
  std::optional<core::DeviceInfo> m_info;
  core::GridMetrics m_metrics;
  int m_loadGeneration = 0;
  bool m_roundRunning = false;
  bool m_stopped = false;
  QTimer m_pollTimer;
};

// What the poll lists for a device it could not read.
[[nodiscard]] core::DeviceInfo placeholderInfo(const std::string& udid);

}  // namespace velloray::app
