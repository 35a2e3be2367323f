// The device as the apply flow sees it: read the icon state, write one back.
//
// The core never talks to a device itself; the device link implements this interface for an
// attached device, and tests use a scripted fake. Both operations block and are called from a
// worker thread; a requested stop ends them early with DeviceError::cancelled().
#pragma once

#include <stop_token>
#include <string>

#include "VellorayCore/PlistValue.h"
#include "VellorayCore/Result.h"

namespace velloray::core {

// The failure of a device operation as the core sees it: the device link's own sentence.
struct DeviceError {
  enum class Kind { link, cancelled };
  Kind kind = Kind::link;
  std::string message;  // the sentence the person reads
  [[nodiscard]] std::string description() const { return message; }
  static DeviceError cancelled() {
    return DeviceError{Kind::cancelled, "The operation was cancelled."};
  }
  friend bool operator==(const DeviceError&, const DeviceError&) = default;
};

class HomeScreenDevice {  // blocking; called from a worker thread
 public:
  virtual ~HomeScreenDevice() = default;
  virtual Result<PlistValue, DeviceError> readIconState(std::stop_token stop) = 0;
  virtual Result<void, DeviceError> writeIconState(const PlistValue& state,
                                                   std::stop_token stop) = 0;
};

}  // namespace velloray::core
