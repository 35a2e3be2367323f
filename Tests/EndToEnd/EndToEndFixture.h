// The device link against the simulated device: the simulator runs in-process on a socket in a
// fresh temporary folder, and VELLORAY_USBMUXD_SOCKET points the device link at it.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <random>

#include "DeviceLink/DeviceReader.h"
#include "velloray-devicesim/Simulator.h"

namespace velloray::endtoend {

inline const std::filesystem::path kScenarios = VELLORAY_SCENARIOS;

// The real timeouts, except that the icon state is given up on after two seconds (a device
// that never answers fails a test quickly; a healthy one answers in milliseconds, even under
// the sanitizers) and writes settle in 50 ms.
inline devicelink::LinkTimeouts testTimeouts() {
  devicelink::LinkTimeouts timeouts;
  timeouts.iconState = std::chrono::seconds(2);
  timeouts.iconStateSettle = std::chrono::milliseconds(50);
  return timeouts;
}

class EndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_folder =
        std::filesystem::temp_directory_path() / ("velloray-e2e-" + std::to_string(::getpid()) +
                                                  "-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(m_folder);
    ::setenv("VELLORAY_USBMUXD_SOCKET", socket().c_str(), 1);
  }
  void TearDown() override {
    m_simulator.reset();
    ::unsetenv("VELLORAY_USBMUXD_SOCKET");
    std::filesystem::remove_all(m_folder);
  }

  void start(devicesim::Scenario scenario) {
    devicesim::SimulatorOptions options;
    options.socketPath = socket();
    options.scenario = std::move(scenario);
    auto simulator = devicesim::Simulator::start(std::move(options));
    ASSERT_TRUE(simulator) << simulator.error();
    m_simulator = std::move(*simulator);
  }
  void start(const std::string& scenarioFile) {
    auto scenario = devicesim::loadScenario(kScenarios / scenarioFile);
    ASSERT_TRUE(scenario) << scenario.error();
    start(std::move(*scenario));
  }

  [[nodiscard]] std::filesystem::path socket() const { return m_folder / "usbmuxd.sock"; }

  // The first USB device the device link sees.
  devicelink::AttachedDevice firstDevice() {
    const auto devices = m_reader.attachedDevices();
    if (!devices) {
      ADD_FAILURE() << devices.error().description();
      return {};
    }
    return devices->front();
  }

  std::filesystem::path m_folder;
  std::unique_ptr<devicesim::Simulator> m_simulator;
  devicelink::BlockingDeviceReader m_reader{testTimeouts()};
};

}  // namespace velloray::endtoend
