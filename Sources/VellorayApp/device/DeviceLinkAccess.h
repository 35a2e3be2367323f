// The program's way to the devices: DeviceAccess over the device link (usbmuxd, lockdown and
// the device services), for the application model's worker threads.
#pragma once

#include "DeviceLink/DeviceLinkError.h"
#include "DeviceLink/DeviceReader.h"
#include "DeviceLink/LinkTimeouts.h"
#include "VellorayApp/device/DeviceAccess.h"

namespace velloray::app {

class DeviceLinkAccess final : public DeviceAccess {
 public:
  explicit DeviceLinkAccess(devicelink::LinkTimeouts timeouts = {},
                            devicelink::EventLoop& loop = devicelink::EventLoop::shared());

  // The USB devices usbmuxd lists; none attached is an empty list, not a failure.
  core::Result<std::vector<AttachedRecord>, DeviceFailure> listDevices() override;
  core::Result<core::DeviceInfo, DeviceFailure> info(const AttachedRecord& device) override;
  core::Result<core::DeviceSnapshot, DeviceFailure> snapshot(const AttachedRecord& device) override;
  core::Result<void, DeviceFailure> icons(const AttachedRecord& device,
                                          std::vector<std::string> identifiers,
                                          IconDelivery deliver) override;
  std::unique_ptr<core::HomeScreenDevice> homeScreen(const AttachedRecord& device) override;

  // How the window sees a device link error: its sentence, whether it is the link's own (an
  // error another area passed on is not), and its case's name for the advice.
  static DeviceFailure failureOf(const devicelink::DeviceLinkError& error);
  // What a device that does not trust this computer reports, for scripted demos.
  static DeviceFailure notTrustedFailure();

 private:
  devicelink::LinkTimeouts m_timeouts;
  devicelink::EventLoop* m_loop;
  devicelink::BlockingDeviceReader m_reader;
};

}  // namespace velloray::app
