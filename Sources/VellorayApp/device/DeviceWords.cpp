/*
 * Picks the device's word and title, with a fixed fallback for each when there is no device
 * information.
 */
#include "VellorayApp/device/DeviceWords.h"

using namespace Qt::StringLiterals;

namespace velloray::app {

QString deviceWord(const std::optional<core::DeviceInfo>& info) {
  return info && info->isPad() ? u"iPad"_s : u"iPhone"_s;
}

QString deviceNameForTitle(const std::optional<core::DeviceInfo>& info) {
  return info ? QString::fromStdString(info->name) : u"device"_s;
}

}  // namespace velloray::app
