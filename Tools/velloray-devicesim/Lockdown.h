// The device's lockdown service on port 62078, served on a usbmuxd tunnel.
//
// It answers QueryType, StartSession (upgrading the tunnel in place to TLS as the server when
// the device asks for it, and accepting only the pairing's host certificate), GetValue,
// StartService and StopSession. A locked device refuses sessions with "PasswordProtected"; a
// device that does not know the record's host refuses them with "InvalidHostID"; a device that
// is unplugged drops the tunnel at the next request.
#pragma once

#include <string_view>

#include "velloray-devicesim/Connection.h"
#include "velloray-devicesim/DeviceState.h"
#include "velloray-devicesim/Pairing.h"

namespace velloray::devicesim {

inline constexpr std::uint16_t kLockdownPort = 62078;

void serveLockdown(Connection& connection, SimulatedDevice& device, const Pairing& pairing);

}  // namespace velloray::devicesim
