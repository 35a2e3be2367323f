// The simulator as a whole: the simulated usbmuxd on its socket, the devices of a scenario,
// the pairing they share and, optionally, the control socket.
//
// Start it, point a client's VELLORAY_USBMUXD_SOCKET at socketPath, and stop it (or destroy
// it) to end every connection and remove the socket files. Tests run it in-process; the
// velloray-devicesim program wraps it.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VellorayCore/Result.h"
#include "velloray-devicesim/DeviceState.h"
#include "velloray-devicesim/Pairing.h"
#include "velloray-devicesim/Scenario.h"
#include "velloray-devicesim/UnixServer.h"

namespace velloray::devicesim {

struct SimulatorOptions {
  std::filesystem::path socketPath;
  Scenario scenario;
  std::optional<std::filesystem::path> stateDirectory;  // each device's home screen, kept
  std::optional<std::filesystem::path> controlPath;     // the control socket, when wanted
};

class Simulator {
 public:
  // Fails with a sentence naming what could not be set up (a socket, the state folder, TLS).
  static core::Result<std::unique_ptr<Simulator>, std::string> start(SimulatorOptions options);
  ~Simulator();
  Simulator(const Simulator&) = delete;
  Simulator& operator=(const Simulator&) = delete;

  void stop();

  [[nodiscard]] const Pairing& pairing() const { return m_pairing; }
  [[nodiscard]] const std::vector<std::unique_ptr<SimulatedDevice>>& devices() const {
    return m_devices;
  }
  [[nodiscard]] SimulatedDevice* device(std::string_view udid) const;
  [[nodiscard]] SimulatedDevice* deviceWithID(std::int64_t deviceID) const;

  // Runs one control command (see controlHelp()) and returns its one-line answer.
  std::string control(std::string_view command);

 private:
  Simulator() = default;

  Pairing m_pairing;
  std::vector<std::unique_ptr<SimulatedDevice>> m_devices;
  std::unique_ptr<UnixServer> m_usbmuxd;
  std::unique_ptr<UnixServer> m_control;
};

}  // namespace velloray::devicesim
