// The device services started through lockdown, each served on its own usbmuxd tunnel:
// the SpringBoard service (icon state, grid metrics, icon images, writes) and the installation
// proxy (the installed apps, in several Browse replies). Replies are binary property lists.
#pragma once

#include <string_view>

#include "velloray-devicesim/Connection.h"
#include "velloray-devicesim/DeviceState.h"

namespace velloray::devicesim {

inline constexpr std::string_view kSpringBoardService = "com.apple.springboardservices";
inline constexpr std::string_view kInstallationProxyService = "com.apple.mobile.installation_proxy";

bool isKnownService(std::string_view name);

// Serves the named service until the client hangs up.
void serveService(std::string_view name, Connection& connection, SimulatedDevice& device);

}  // namespace velloray::devicesim
