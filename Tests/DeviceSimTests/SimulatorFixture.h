// Runs the simulator in-process on a socket in a fresh temporary folder.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <random>

#include "RawClient.h"
#include "velloray-devicesim/Simulator.h"

namespace velloray::devicesim::testing {

inline const std::filesystem::path kScenarios = VELLORAY_SCENARIOS;

inline Scenario scenarioFile(const std::string& name) {
  auto scenario = loadScenario(kScenarios / name);
  EXPECT_TRUE(scenario) << (scenario ? "" : scenario.error());
  return scenario ? std::move(*scenario) : Scenario{};
}

inline Scenario scenarioText(std::string_view json) {
  auto scenario = parseScenario(json);
  EXPECT_TRUE(scenario) << (scenario ? "" : scenario.error());
  return scenario ? std::move(*scenario) : Scenario{};
}

class SimulatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_folder =
        std::filesystem::temp_directory_path() / ("velloray-sim-" + std::to_string(::getpid()) +
                                                  "-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(m_folder);
  }
  void TearDown() override {
    m_simulator.reset();
    std::filesystem::remove_all(m_folder);
  }

  void start(Scenario scenario, bool keepState = false, bool control = false) {
    SimulatorOptions options;
    options.socketPath = socket();
    options.scenario = std::move(scenario);
    if (keepState) {
      options.stateDirectory = m_folder / "state";
    }
    if (control) {
      options.controlPath = m_folder / "control.sock";
    }
    auto simulator = Simulator::start(std::move(options));
    ASSERT_TRUE(simulator) << simulator.error();
    m_simulator = std::move(*simulator);
  }

  [[nodiscard]] std::filesystem::path socket() const { return m_folder / "usbmuxd.sock"; }

  // usbmuxd's device list, one request on a connection of its own.
  PlistValue::Array listDevices() {
    auto connection = RawConnection::open(socket());
    auto reply = connection->usbmuxd({{"MessageType", "ListDevices"}});
    if (!reply || reply->message["DeviceList"] == nullptr) {
      ADD_FAILURE() << "no device list";
      return {};
    }
    return *reply->message["DeviceList"]->asArray();
  }

  std::filesystem::path m_folder;
  std::unique_ptr<Simulator> m_simulator;
};

}  // namespace velloray::devicesim::testing

namespace velloray::devicesim::testing {

// An icon state in a few characters: "dock[a,b] p[c,F{d|e}]", apps by bundle identifier,
// folders by name with their pages, widgets as "widget:<size>", web clips as "clip:<id>".
inline std::string summary(const PlistValue& state);

inline std::string summaryOfEntries(const PlistValue::Array& entries) {
  std::string out;
  for (const PlistValue& entry : entries) {
    if (!out.empty()) {
      out += ",";
    }
    if (entry.asString() != nullptr) {
      out += "'" + *entry.asString() + "'";  // a bare identifier: no device reports these
    } else if (entry["gridSize"] != nullptr) {
      out += "widget:" + stringAt(entry, "gridSize");
    } else if (entry["iconLists"] != nullptr && entry["iconLists"]->asArray() != nullptr) {
      out += stringAt(entry, "displayName") + "{";
      bool first = true;
      for (const PlistValue& page : *entry["iconLists"]->asArray()) {
        out += (first ? "" : "|") + summaryOfEntries(*page.asArray());
        first = false;
      }
      out += "}";
    } else if (entry["webClipURL"] != nullptr) {
      out += "clip:" + stringAt(entry, "displayIdentifier");
    } else {
      out += stringAt(entry, "bundleIdentifier");
    }
  }
  return out;
}

inline std::string summary(const PlistValue& state) {
  if (state.asArray() == nullptr) {
    return "not a list";
  }
  std::string out;
  bool dock = true;
  for (const PlistValue& list : *state.asArray()) {
    out += (dock ? "dock[" : " p[") + summaryOfEntries(*list.asArray()) + "]";
    dock = false;
  }
  return out;
}

}  // namespace velloray::devicesim::testing
