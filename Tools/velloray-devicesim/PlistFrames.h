// Property-list messages on a device tunnel: a 4-byte big-endian length, then the property
// list. Lockdown and the device services all speak this; lockdown answers in XML, the services
// in binary.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "VellorayCore/PlistValue.h"
#include "velloray-devicesim/Connection.h"
#include "velloray-devicesim/Scenario.h"

namespace velloray::devicesim {

// Lockdown requests are small; a written icon state of a full iPad is a few megabytes at most.
inline constexpr std::uint32_t kMaxLockdownRequest = 1U << 20;
inline constexpr std::uint32_t kMaxServiceRequest = 64U << 20;

// One request; absent when the client has gone or sent something that is not a framed
// property list (the device then hangs up).
std::optional<core::PlistValue> readFrame(Connection& connection, std::uint32_t maxLength);
bool writeFrame(Connection& connection, const core::PlistValue& message, core::PlistFormat format);

// Answers a request the way `fault` says. `errorReply` is the dictionary an "error" fault
// sends (the fault's text goes under "Error"). False when the connection is finished.
bool answerWithFault(Connection& connection, const Fault& fault,
                     core::PlistValue::Dictionary errorReply, core::PlistFormat format);

}  // namespace velloray::devicesim
