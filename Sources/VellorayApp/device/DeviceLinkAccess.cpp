/*
 * Answers each device question through one blocking reader and translates in both directions.
 * Records go in through toLink(), and link errors come out through failureOf(), so results carry
 * DeviceFailure instead of the link's own error type. The constructor gives the reader its
 * timeouts and loop and also keeps both, because homeScreen() bypasses the reader and passes them
 * to a new device object.
 */
#include "VellorayApp/device/DeviceLinkAccess.h"

#include <utility>

namespace velloray::app {

using devicelink::DeviceLinkError;

namespace {

devicelink::AttachedDevice toLink(const AttachedRecord& record) {
  return devicelink::AttachedDevice{record.deviceID, record.udid, record.connectionType};
}

// The switch has no default, so a compiler that checks enum switches can point out a kind without
// a case; such a value gets the empty string.
const char* caseName(DeviceLinkError::Kind kind) {
  using Kind = DeviceLinkError::Kind;
  switch (kind) {
    case Kind::usbmuxdUnavailable:
      return "usbmuxdUnavailable";
    case Kind::connectionRefused:
      return "connectionRefused";
    case Kind::timedOut:
      return "timedOut";
    case Kind::tlsFailed:
      return "tlsFailed";
    case Kind::lockdown:
      return "lockdown";
    case Kind::service:
      return "service";
    case Kind::malformedReply:
      return "malformedReply";
    case Kind::noDeviceConnected:
      return "noDeviceConnected";
    case Kind::notTrusted:
      return "notTrusted";
    case Kind::trustExpired:
      return "trustExpired";
    case Kind::deviceLocked:
      return "deviceLocked";
    case Kind::trustDialogPending:
      return "trustDialogPending";
    case Kind::trustDeclined:
      return "trustDeclined";
    case Kind::connectionClosed:
      return "connectionClosed";
    case Kind::passedOn:
      return "passedOn";
  }
  return "";
}

}  // namespace

// The loop is held by pointer and not owned, so it must outlive this object.
DeviceLinkAccess::DeviceLinkAccess(devicelink::LinkTimeouts timeouts, devicelink::EventLoop& loop)
    : m_timeouts(timeouts), m_loop(&loop), m_reader(timeouts, loop) {}

DeviceFailure DeviceLinkAccess::failureOf(const DeviceLinkError& error) {
  // A timedOut error gives deviceError true and code "timedOut"; passedOn is the one kind that
  // gives false.
  return DeviceFailure{error.description(), error.kind() != DeviceLinkError::Kind::passedOn,
                       caseName(error.kind())};
}

DeviceFailure DeviceLinkAccess::notTrustedFailure() {
  return failureOf(DeviceLinkError::notTrusted());
}

core::Result<std::vector<AttachedRecord>, DeviceFailure> DeviceLinkAccess::listDevices() {
  auto listed = m_reader.attachedDevices();
  if (!listed) {
    // The reader reports an empty list as an error. Only that kind becomes a success here; others,
    // such as usbmuxdUnavailable, stay failures.
    if (listed.error().kind() == DeviceLinkError::Kind::noDeviceConnected) {
      return std::vector<AttachedRecord>{};
    }
    return core::fail(failureOf(listed.error()));
  }
  std::vector<AttachedRecord> records;
  records.reserve(listed->size());
  // The reference is not const so that the strings can be moved out; the listed devices are not
  // read again afterwards.
  for (devicelink::AttachedDevice& device : *listed) {
    records.push_back(
        AttachedRecord{device.deviceID, std::move(device.udid), std::move(device.connectionType)});
  }
  return records;
}

core::Result<core::DeviceInfo, DeviceFailure> DeviceLinkAccess::info(const AttachedRecord& device) {
  auto read = m_reader.info(toLink(device));
  if (!read) {
    return core::fail(failureOf(read.error()));
  }
  return std::move(read).value();
}

core::Result<core::DeviceSnapshot, DeviceFailure> DeviceLinkAccess::snapshot(
    const AttachedRecord& device) {
  auto read = m_reader.snapshot(toLink(device));
  if (!read) {
    return core::fail(failureOf(read.error()));
  }
  return std::move(read).value();
}

core::Result<void, DeviceFailure> DeviceLinkAccess::icons(const AttachedRecord& device,
                                                          std::vector<std::string> identifiers,
                                                          IconDelivery deliver) {
  // Each icon goes out as it arrives; the collected map is not needed again.
  auto fetched =
      m_reader.icons(toLink(device), std::move(identifiers),
                     [deliver](const std::string& identifier, const devicelink::Bytes& png) {
                       // An empty std::function throws when called, so a caller that passes no
                       // callback is served without delivery.
                       if (deliver) {
                         deliver(identifier, png);
                       }
                     });
  if (!fetched) {
    return core::fail(failureOf(fetched.error()));
  }
  return {};
}

std::unique_ptr<core::HomeScreenDevice> DeviceLinkAccess::homeScreen(const AttachedRecord& device) {
  return std::make_unique<devicelink::USBHomeScreenDevice>(toLink(device), m_timeouts, *m_loop);
}

}  // namespace velloray::app
