// Scenarios: the simulated devices a run of the simulator offers, read from JSON.
//
// A scenario file holds {"devices": [...]}; each device says who it is, what it has installed,
// its home screen, how it treats written icon states and which faults it shows. JSON values
// become property-list values one to one (strings, integers, reals, booleans, arrays, objects),
// so icon states and app records are spelled exactly as the device spells them. The keys are
// described in scenarios/README.md.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "VellorayCore/PlistValue.h"
#include "VellorayCore/Result.h"
#include "velloray-devicesim/Png.h"

namespace velloray::devicesim {

// A misbehaviour of a device, tied to the request (usbmuxd message, lockdown request,
// SpringBoard command or installation-proxy command) that triggers it.
struct Fault {
  enum class Action {
    error,             // answer with "Error" (usbmuxd: with the result code `number`)
    reply,             // answer with `reply` instead of the real answer
    silent,            // never answer; keep the connection open until the client leaves
    drop,              // close the connection without answering
    malformedLength,   // answer with a length prefix no client accepts
    malformedPayload,  // answer with bytes that are not a property list
  };

  std::string request;
  Action action = Action::error;
  std::string error;        // for `error` on lockdown and the services
  std::int64_t number = 0;  // for `error` on usbmuxd
  core::PlistValue reply;   // for `reply`
  int skip = 0;             // matching requests served normally before the fault fires
  int times = -1;           // how often it fires; -1 for every time
  bool detach = false;      // the device is unplugged when the fault fires
};

enum class IconStateForm { list, dictionary };

struct DeviceConfig {
  std::string udid;
  std::int64_t deviceID = 0;
  std::string connectionType = "USB";
  bool attached = true;

  // Lockdown's values ("DeviceName", "ProductType", "ProductVersion", "DeviceClass", and any
  // further keys the scenario gives).
  core::PlistValue::Dictionary values;

  bool paired = true;      // usbmuxd holds a pairing record for it
  bool trustsHost = true;  // false: the device has forgotten the host of that record
  bool locked = false;
  bool sessionSSL = true;  // StartSession asks for TLS
  bool serviceSSL = true;  // StartService asks for TLS on the service tunnel

  std::set<IconStateForm> acceptedForms{IconStateForm::list, IconStateForm::dictionary};
  bool keepsLayout = false;         // takes writes without error but keeps its layout
  bool placesUnlistedApps = false;  // dictionary writes: apps neither placed nor ignored are
                                    // put on the last page, as the device does with new apps

  core::PlistValue::Dictionary metrics;
  std::vector<core::PlistValue::Dictionary> apps;  // installation-proxy records
  core::PlistValue iconState = core::PlistValue(core::PlistValue::Array{});
  std::map<std::string, Rgb> iconColours;  // instead of the colour made from the identifier
  std::set<std::string> withoutIcon;       // identifiers answered without "pngData"
  std::uint32_t iconSize = 120;
  std::size_t browseBatch = 100;  // installation-proxy records per Browse reply

  std::vector<Fault> faults;
};

struct Scenario {
  std::vector<DeviceConfig> devices;
};

// Reads a scenario; the error names the file and what is wrong in it.
core::Result<Scenario, std::string> loadScenario(const std::filesystem::path& file);
// `folder` is where "base" files are looked up; without it a device may not name one.
core::Result<Scenario, std::string> parseScenario(
    std::string_view json, std::optional<std::filesystem::path> folder = std::nullopt);
core::Result<DeviceConfig, std::string> parseDevice(const nlohmann::json& device,
                                                    std::int64_t defaultDeviceID);
core::Result<Fault, std::string> parseFault(const nlohmann::json& fault);

// The scenario used when none is given: one iPhone on iOS 17.
Scenario defaultScenario();

// A UDID that can name a state file: one plain path component.
bool isSafeUdid(std::string_view udid);

// JSON and property lists, one to one. Data and dates have no JSON form of their own: data
// becomes {"$data": base64}, a date its ISO 8601 text; neither is read back from JSON.
core::PlistValue plistFromJson(const nlohmann::json& json);
nlohmann::json jsonFromPlist(const core::PlistValue& value);

}  // namespace velloray::devicesim
