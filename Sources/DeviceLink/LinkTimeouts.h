// How long the device link waits for each kind of answer. The defaults are what real devices
// need; tests pass milliseconds.
#pragma once

#include <chrono>

namespace velloray::devicelink {

using Duration = std::chrono::nanoseconds;

struct LinkTimeouts {
  Duration usbmuxdConnect = std::chrono::seconds(5);
  Duration usbmuxdReply = std::chrono::seconds(20);
  Duration lockdownReply = std::chrono::seconds(20);
  Duration tlsHandshake = std::chrono::seconds(15);
  Duration iconState = std::chrono::seconds(30);
  Duration gridMetrics = std::chrono::seconds(20);
  Duration iconImage = std::chrono::seconds(20);
  Duration installedApps = std::chrono::seconds(60);  // per reply
  // A written icon state takes effect a moment after the write; nothing is read back.
  Duration iconStateSettle = std::chrono::milliseconds(600);
};

}  // namespace velloray::devicelink
