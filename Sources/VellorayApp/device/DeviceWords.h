// How texts name the device: its word ("iPhone" or "iPad") and its name for titles.
#pragma once

#include <QString>
#include <optional>

#include "VellorayCore/Device.h"

namespace velloray::app {

// "iPad" when the device calls itself one (its class, or a product type such as "iPad13,4"),
// "iPhone" otherwise and when nothing is known about the device.
[[nodiscard]] QString deviceWord(const std::optional<core::DeviceInfo>& info);

// The device's name for titles; "device" when nothing is known about it.
[[nodiscard]] QString deviceNameForTitle(const std::optional<core::DeviceInfo>& info);

}  // namespace velloray::app
