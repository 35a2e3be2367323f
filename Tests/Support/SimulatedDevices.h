// The simulated usbmuxd for the app's and views' tests: a temporary folder holding its socket
// (and, when a test asks, the home and data folders the model writes to), the simulator on a
// scenario, and the program's device link pointed at it.
//
// Made on the test's thread and used there; the simulator serves on threads of its own. The
// helpers that check something fail the running Qt test (QVERIFY) and return.
#pragma once

#include <QString>
#include <QTemporaryDir>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "DeviceLink/LinkTimeouts.h"
#include "VellorayCore/Result.h"
#include "velloray-devicesim/Scenario.h"

namespace velloray::app {
class AppModel;
class DeviceLinkAccess;
}  // namespace velloray::app
namespace velloray::devicesim {
class SimulatedDevice;
class Simulator;
}  // namespace velloray::devicesim

namespace velloray::apptest {

class SimulatedDevices {
 public:
  // A device that never answers still fails a test quickly; a healthy one answers in
  // milliseconds, and a written layout settles at once.
  static devicelink::LinkTimeouts quickTimeouts();
  // The shipped scenario `name` (e.g. "locked.json").
  static core::Result<devicesim::Scenario, std::string> shippedScenario(const std::string& name);
  // A scenario's JSON, whose "base" files are the shipped scenarios.
  static core::Result<devicesim::Scenario, std::string> scenarioFromJson(const std::string& json);

  explicit SimulatedDevices(devicelink::LinkTimeouts timeouts = quickTimeouts());
  // The link goes before the simulator, the simulator before the folder.
  ~SimulatedDevices();
  SimulatedDevices(const SimulatedDevices&) = delete;
  SimulatedDevices& operator=(const SimulatedDevices&) = delete;

  [[nodiscard]] bool isValid() const { return m_folder.isValid(); }
  [[nodiscard]] std::filesystem::path folder() const;
  [[nodiscard]] QString filePath(const QString& name) const { return m_folder.filePath(name); }
  [[nodiscard]] std::filesystem::path socketPath() const { return folder() / "usbmuxd.sock"; }

  // Points this process's device link at the socket (VELLORAY_USBMUXD_SOCKET).
  void useSocket() const;
  // The same, and HOME and XDG_DATA_HOME at folders inside, so nothing the model keeps (drafts,
  // backups, icons) lands in the real home.
  void useFolderAsHome() const;

  // Starts the simulator on `scenario`, whose "base" files are the shipped scenarios; a
  // failure fails the running test.
  void start(const std::string& scenarioJson);
  void start(devicesim::Scenario scenario);
  // The same for callers outside a test function: fails with the sentence saying why.
  core::Result<void, std::string> tryStart(devicesim::Scenario scenario);
  [[nodiscard]] bool running() const { return m_simulator != nullptr; }
  // Ends every connection and removes the socket, as when usbmuxd goes; start() again after.
  void stop();

  [[nodiscard]] devicesim::Simulator& simulator() const { return *m_simulator; }
  [[nodiscard]] devicesim::SimulatedDevice& device(const std::string& udid) const;
  // Runs one control command; a test expects "ok" from most.
  std::string answer(const std::string& command) const;
  // Runs one control command, failing the running test unless it answers "ok".
  void control(const std::string& command) const;
  // Adds a fault (the control command's JSON) to `udid`'s device.
  void addFault(const std::string& udid, const std::string& faultJson) const;
  // Makes any setIconState that reaches `udid`'s device unplug it, so a test can tell
  // afterwards that nothing was written.
  void tripwireOnWrites(const std::string& udid) const;
  // How often `udid`'s device was sent `request` (e.g. "getIconPNGData").
  [[nodiscard]] std::int64_t requests(const std::string& udid, const std::string& request) const;

  // The program's device access, made on first use (after useSocket()).
  app::DeviceLinkAccess& link();

  // One poll round of `model`: the first trusted device is selected and loaded.
  static void openFirstDevice(app::AppModel& model);

 private:
  QTemporaryDir m_folder;
  devicelink::LinkTimeouts m_timeouts;
  std::unique_ptr<devicesim::Simulator> m_simulator;
  std::unique_ptr<app::DeviceLinkAccess> m_link;
};

}  // namespace velloray::apptest
