// The device link as the application model uses it: list the attached devices, read one
// device's identity, its whole snapshot and its icons, and hand the apply flow a device to write.
//
// Every call blocks and is made from a worker thread, never from the main thread; the model
// brings the results back with queued calls. The program's implementation sits on the device
// link; tests give scripted devices.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VellorayCore/Device.h"
#include "VellorayCore/HomeScreenDevice.h"
#include "VellorayCore/Result.h"

namespace velloray::app {

// A device as usbmuxd lists it.
struct AttachedRecord {
  std::int64_t deviceID = 0;
  std::string udid;
  std::string connectionType;  // "USB", "Network", …
  friend bool operator==(const AttachedRecord&, const AttachedRecord&) = default;
};

// Why a device could not be read. `deviceError` tells a device's own error (whose message is
// the device link's sentence) from any other failure; `code` names the device error's case
// (e.g. "notTrusted", "deviceLocked") for the advice the window shows.
struct DeviceFailure {
  std::string message;
  bool deviceError = true;
  std::string code;
  [[nodiscard]] std::string description() const { return message; }
  friend bool operator==(const DeviceFailure&, const DeviceFailure&) = default;
};

class DeviceAccess {
 public:
  virtual ~DeviceAccess() = default;
  virtual core::Result<std::vector<AttachedRecord>, DeviceFailure> listDevices() = 0;
  virtual core::Result<core::DeviceInfo, DeviceFailure> info(const AttachedRecord& device) = 0;
  virtual core::Result<core::DeviceSnapshot, DeviceFailure> snapshot(
      const AttachedRecord& device) = 0;
  // Fetches the icons of `identifiers` one after another. `deliver` runs on the device link's
  // own thread with each icon as it arrives (PNG bytes as the device sent them); a failure ends
  // the request, and what was delivered before it stays delivered.
  using IconDelivery =
      std::function<void(const std::string& identifier, const std::vector<std::uint8_t>& png)>;
  virtual core::Result<void, DeviceFailure> icons(const AttachedRecord& device,
                                                  std::vector<std::string> identifiers,
                                                  IconDelivery deliver) = 0;
  // The device as the apply flow reads and writes it; each call opens its own session.
  virtual std::unique_ptr<core::HomeScreenDevice> homeScreen(const AttachedRecord& device) = 0;
};

// One row of the device list; its identity is `id`.
struct DeviceEntry {
  std::string id;  // the UDID
  core::DeviceInfo info;
  std::optional<AttachedRecord> attached;
  std::optional<std::string> problem;
  std::optional<DeviceFailure> problemError;
  friend bool operator==(const DeviceEntry&, const DeviceEntry&) = default;
};

}  // namespace velloray::app
