// LockdownSession: an authenticated conversation with the device's lockdown service (port
// 62078). Opening one proves that this computer is the one the device paired with, switches to
// TLS when the device asks for it, and reads the four values shown for the device. Device
// services are started through a session, each on a tunnel of its own.
//
// Ownership: the caller owns the session and closes it (a destroyed session closes its tunnel);
// service channels are independent of it and closed by their owners. One task at a time: every
// request is one send and one receive. Lives on the DeviceLink loop.
#pragma once

#include <asio/awaitable.hpp>
#include <memory>
#include <optional>
#include <string>

#include "DeviceLink/DeviceLinkError.h"
#include "DeviceLink/LinkTimeouts.h"
#include "DeviceLink/PlistChannel.h"
#include "DeviceLink/Usbmux.h"
#include "VellorayCore/Device.h"
#include "VellorayCore/PlistValue.h"
#include "VellorayCore/Result.h"

namespace velloray::devicelink {

inline constexpr std::int64_t kLockdownPort = 62078;

class LockdownSession {
 public:
  // Reads the pairing record (none: notTrusted), opens the tunnel and runs the start sequence.
  static asio::awaitable<core::Result<std::shared_ptr<LockdownSession>, DeviceLinkError>> open(
      AttachedDevice device, LinkTimeouts timeouts = {});

  LockdownSession(AttachedDevice device, PairRecord pairRecord,
                  std::shared_ptr<DeviceStream> stream, LinkTimeouts timeouts);
  LockdownSession(const LockdownSession&) = delete;
  LockdownSession& operator=(const LockdownSession&) = delete;
  ~LockdownSession();

  [[nodiscard]] const core::DeviceInfo& info() const { return m_info; }
  [[nodiscard]] const AttachedDevice& device() const { return m_device; }
  [[nodiscard]] const LinkTimeouts& timeouts() const { return m_timeouts; }

  // The "Value" of a GetValue reply, or nothing when the reply has none.
  asio::awaitable<core::Result<std::optional<core::PlistValue>, DeviceLinkError>> value(
      std::string key, std::optional<std::string> domain = std::nullopt);

  // Starts a device service; its channel (binary) runs on a new tunnel the caller owns.
  asio::awaitable<core::Result<PlistChannel, DeviceLinkError>> startService(std::string name);

  // Closes the session's tunnel; nothing is sent to the device first.
  void close();

 private:
  asio::awaitable<core::Result<void, DeviceLinkError>> start();
  asio::awaitable<core::Result<core::PlistValue, DeviceLinkError>> request(
      std::string name, core::PlistValue::Dictionary keys);

  AttachedDevice m_device;
  core::DeviceInfo m_info;
  std::shared_ptr<DeviceStream> m_stream;
  PlistChannel m_channel;
  PairRecord m_pairRecord;
  LinkTimeouts m_timeouts;
};

}  // namespace velloray::devicelink
