// One simulated device: its fixed identity and everything about it that changes while the
// simulator runs (attached or not, locked or not, its home screen, its pending faults and the
// service ports it has opened).
//
// Connection threads and the control socket share a device, so every member takes the device's
// own mutex. The home screen is kept as the device reports it (the list form, apps as full
// dictionaries) and, with a state file, written there after every change so it survives a
// restart. No key or certificate is ever written.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "VellorayCore/PlistValue.h"
#include "VellorayCore/Result.h"
#include "velloray-devicesim/Scenario.h"

namespace velloray::devicesim {

// What the device made of a written icon state.
enum class WriteOutcome {
  applied,        // the layout now is the one written (as the device normalises it)
  formIgnored,    // the device does not take this encoding and kept its layout
  layoutKept,     // the device is set to keep its layout whatever is written
  shapeRejected,  // not an icon state at all; nothing changed
};

// How the device treats a written icon state, apart from the device: which identifiers it
// knows (installed apps and web clips, by identifier, as the full entries it reports) and
// whether it puts apps that are neither placed nor kept in the App Library on the last page.
struct IconStateRules {
  std::map<std::string, core::PlistValue, std::less<>> knownEntries;
  std::vector<std::string> visibleApps;  // installed apps that may stand on the home screen
  bool placesUnlistedApps = false;
  std::int64_t iconsPerPage = 24;
};

// Turns a written icon state (either form) into the list form the device then reports:
// bare identifiers become full entries (unknown ones vanish), empty pages and folder pages are
// dropped, apps named in the dictionary form's "ignored" leave the home screen for the App
// Library. Absent when `written` is not an icon state.
std::optional<core::PlistValue> normaliseIconState(const core::PlistValue& written,
                                                   IconStateRules& rules);

struct OpenedService {
  std::string name;
  bool ssl = true;
};

class SimulatedDevice {
 public:
  // `knownHostID` is the host the device trusts; `stateFile`, when given, holds the home screen
  // across restarts (read here when it exists).
  SimulatedDevice(DeviceConfig config, std::string knownHostID,
                  std::optional<std::filesystem::path> stateFile);

  // Fixed for the device's life.
  [[nodiscard]] const std::string& udid() const { return m_config.udid; }
  [[nodiscard]] std::int64_t deviceID() const { return m_config.deviceID; }
  [[nodiscard]] const DeviceConfig& config() const { return m_config; }
  [[nodiscard]] const std::string& knownHostID() const { return m_knownHostID; }
  // Lockdown's values as one dictionary.
  [[nodiscard]] const core::PlistValue& values() const { return m_values; }

  [[nodiscard]] bool attached() const;
  void setAttached(bool attached);
  [[nodiscard]] bool locked() const;
  void setLocked(bool locked);

  [[nodiscard]] core::PlistValue iconState() const;
  WriteOutcome writeIconState(const core::PlistValue& written);
  // Changes the layout behind the client's back (control socket); the device's rules for
  // writes (forms, keeping its layout) do not apply.
  core::Result<void, std::string> replaceIconState(const core::PlistValue& state);

  // The fault that fires for this request now, if any (counting down skips and repeats).
  // A fault that detaches the device has already detached it when it is returned.
  // Every request the device receives passes here first, so this is where they are counted.
  std::optional<Fault> takeFault(std::string_view request);
  // How many requests of each name (as faults name them) the device has received.
  [[nodiscard]] std::map<std::string, std::int64_t, std::less<>> requestCounts() const;
  void addFault(Fault fault);
  void clearFaults();

  // A port for a started service; a tunnel to it may be opened once.
  std::uint16_t openService(std::string name, bool ssl);
  std::optional<OpenedService> takeService(std::uint16_t port);

  // The app's icon as PNG bytes; absent for identifiers the device has no icon for.
  std::optional<std::string> iconPng(std::string_view identifier);

  // The last failure to save the home screen, empty when the last save worked.
  [[nodiscard]] std::string saveError() const;

 private:
  void saveLocked();

  const DeviceConfig m_config;
  const std::string m_knownHostID;
  const std::optional<std::filesystem::path> m_stateFile;
  const core::PlistValue m_values;

  mutable std::mutex m_mutex;
  bool m_attached;
  bool m_locked;
  IconStateRules m_rules;
  core::PlistValue m_iconState;
  std::vector<Fault> m_faults;
  std::map<std::string, std::int64_t, std::less<>> m_requestCounts;
  std::map<std::uint16_t, OpenedService> m_services;
  std::uint16_t m_nextPort = 49152;
  std::map<std::string, std::string, std::less<>> m_icons;
  std::string m_saveError;
};

}  // namespace velloray::devicesim
