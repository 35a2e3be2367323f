// DeviceReader: the device link's face towards the rest of the system. It answers which devices
// are attached, what a device is called, everything needed to edit its home screen (a snapshot),
// and the icons of a set of apps. USBHomeScreenDevice is an attached device as the apply flow
// sees it.
//
// Every operation opens what it needs (a lockdown session, service channels), uses it and closes
// all of it before returning, on success and on failure; nothing stays connected between
// operations and nothing is retried. The coroutine forms run on the DeviceLink loop; the
// `Blocking…` facade runs them there for callers on a worker thread.
#pragma once

#include <asio/awaitable.hpp>
#include <functional>
#include <map>
#include <stop_token>
#include <string>
#include <vector>

#include "DeviceLink/DeviceLinkError.h"
#include "DeviceLink/EventLoop.h"
#include "DeviceLink/LinkTimeouts.h"
#include "DeviceLink/Usbmux.h"
#include "VellorayCore/Device.h"
#include "VellorayCore/HomeScreenDevice.h"
#include "VellorayCore/PlistValue.h"
#include "VellorayCore/Result.h"

namespace velloray::devicelink {

// Called on the DeviceLink thread with each icon as it arrives.
using IconProgress = std::function<void(const std::string& identifier, const Bytes& png)>;
using IconImages = std::map<std::string, Bytes>;

class DeviceReader {
 public:
  // The devices attached by cable, in usbmuxd's order; none is noDeviceConnected.
  static asio::awaitable<core::Result<std::vector<AttachedDevice>, DeviceLinkError>>
  attachedDevices(LinkTimeouts timeouts = {});
  static asio::awaitable<core::Result<core::DeviceInfo, DeviceLinkError>> info(
      AttachedDevice device, LinkTimeouts timeouts = {});
  // Icon state, grid metrics (empty when they cannot be read) and installed apps. A layout the
  // core cannot decode fails with the core's own sentence.
  static asio::awaitable<core::Result<core::DeviceSnapshot, DeviceLinkError>> snapshot(
      AttachedDevice device, LinkTimeouts timeouts = {});
  // The non-empty icons among `identifiers`, fetched one after another; any failure fails the
  // whole call (callers that want partial results keep what `progress` delivered).
  static asio::awaitable<core::Result<IconImages, DeviceLinkError>> icons(
      AttachedDevice device, std::vector<std::string> identifiers, IconProgress progress = {},
      LinkTimeouts timeouts = {});

  static asio::awaitable<core::Result<core::PlistValue, DeviceLinkError>> readIconState(
      AttachedDevice device, LinkTimeouts timeouts = {});
  static asio::awaitable<core::Result<void, DeviceLinkError>> writeIconState(
      AttachedDevice device, core::PlistValue state, LinkTimeouts timeouts = {});
};

// The same operations for a caller on a worker thread: each runs on the loop and blocks until
// it is done (bounded by the timeouts). Never call from the loop's own thread.
class BlockingDeviceReader {
 public:
  explicit BlockingDeviceReader(LinkTimeouts timeouts = {}, EventLoop& loop = EventLoop::shared())
      : m_timeouts(timeouts), m_loop(&loop) {}

  core::Result<std::vector<AttachedDevice>, DeviceLinkError> attachedDevices() const;
  core::Result<core::DeviceInfo, DeviceLinkError> info(const AttachedDevice& device) const;
  core::Result<core::DeviceSnapshot, DeviceLinkError> snapshot(const AttachedDevice& device) const;
  core::Result<IconImages, DeviceLinkError> icons(const AttachedDevice& device,
                                                  std::vector<std::string> identifiers,
                                                  IconProgress progress = {}) const;

 private:
  LinkTimeouts m_timeouts;
  EventLoop* m_loop;
};

// An attached device as the apply flow sees it. Each call opens and closes its own session; a
// stop request cancels the device work and ends the wait with DeviceError::cancelled().
class USBHomeScreenDevice final : public core::HomeScreenDevice {
 public:
  explicit USBHomeScreenDevice(AttachedDevice device, LinkTimeouts timeouts = {},
                               EventLoop& loop = EventLoop::shared())
      : m_device(std::move(device)), m_timeouts(timeouts), m_loop(&loop) {}

  [[nodiscard]] const AttachedDevice& device() const { return m_device; }

  core::Result<core::PlistValue, core::DeviceError> readIconState(std::stop_token stop) override;
  core::Result<void, core::DeviceError> writeIconState(const core::PlistValue& state,
                                                       std::stop_token stop) override;

 private:
  AttachedDevice m_device;
  LinkTimeouts m_timeouts;
  EventLoop* m_loop;
};

}  // namespace velloray::devicelink
