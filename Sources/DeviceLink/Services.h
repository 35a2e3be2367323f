// The two device services that do all the home-screen work, each a thin value around a binary
// PlistChannel on its own tunnel, started through a lockdown session:
// - SpringBoardService ("com.apple.springboardservices"): the icon state (read and write), the
//   grid metrics and app icons as PNG;
// - InstallationProxyService ("com.apple.mobile.installation_proxy"): the installed apps.
//
// The owner closes a service (a destroyed tunnel closes too), before closing the session.
// Requests on a service are strictly sequential.
#pragma once

#include <asio/awaitable.hpp>
#include <optional>
#include <string>
#include <vector>

#include "DeviceLink/DeviceLinkError.h"
#include "DeviceLink/Lockdown.h"
#include "DeviceLink/PlistChannel.h"
#include "VellorayCore/Device.h"
#include "VellorayCore/PlistValue.h"
#include "VellorayCore/Result.h"

namespace velloray::devicelink {

class SpringBoardService {
 public:
  static asio::awaitable<core::Result<SpringBoardService, DeviceLinkError>> start(
      std::shared_ptr<LockdownSession> session);
  SpringBoardService(PlistChannel channel, LinkTimeouts timeouts)
      : m_channel(std::move(channel)), m_timeouts(timeouts) {}

  // The icon state, an array; anything else fails as the device's error ("Reading the home
  // screen").
  asio::awaitable<core::Result<core::PlistValue, DeviceLinkError>> iconState();
  asio::awaitable<core::Result<core::GridMetrics, DeviceLinkError>> iconMetrics();
  // The app's icon, or nothing when the device has none to give.
  asio::awaitable<core::Result<std::optional<Bytes>, DeviceLinkError>> iconPNG(
      std::string identifier);
  // Sends the icon state (either encoding) and waits for it to settle; no reply is read.
  asio::awaitable<core::Result<void, DeviceLinkError>> setIconState(core::PlistValue state);

  void close() const { m_channel.close(); }
  [[nodiscard]] const PlistChannel& channel() const { return m_channel; }

 private:
  PlistChannel m_channel;
  LinkTimeouts m_timeouts;
};

class InstallationProxyService {
 public:
  static asio::awaitable<core::Result<InstallationProxyService, DeviceLinkError>> start(
      std::shared_ptr<LockdownSession> session);
  InstallationProxyService(PlistChannel channel, LinkTimeouts timeouts)
      : m_channel(std::move(channel)), m_timeouts(timeouts) {}

  // Every app the device lists, in its order, over as many replies as it sends.
  asio::awaitable<core::Result<std::vector<core::InstalledApp>, DeviceLinkError>> installedApps();

  void close() const { m_channel.close(); }

 private:
  PlistChannel m_channel;
  LinkTimeouts m_timeouts;
};

}  // namespace velloray::devicelink
