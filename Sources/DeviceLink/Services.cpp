/*
 * Talks to two services on the device by exchanging property lists over a channel. Either start
 * asks the lockdown session for the channel and wraps it with a copy of the session's timeouts. An
 * operation then builds its request, sends it and, except for setIconState, reads what comes back
 * on the same channel. Nothing here matches a reply to its request, so one operation must finish
 * before the next begins on that channel. Errors raised by the channel are passed on unchanged in
 * the Result.
 */
#include "DeviceLink/Services.h"

#include <asio/experimental/as_tuple.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <utility>

namespace velloray::devicelink {

using core::fail;
using core::PlistValue;
using core::Result;

namespace {
// Makes a wait complete with its error code in a tuple instead of throwing, so that setIconState
// can turn a cancelled wait into a Result.
constexpr auto kNoThrow = asio::experimental::as_tuple(asio::use_awaitable);

// The requests, built outside the coroutines (g++ 12 mishandles initializer lists in coroutine
// bodies). SpringBoard spells its key "command", the installation proxy "Command".
PlistValue iconStateRequest() {
  return PlistValue::dictionary({{"command", "getIconState"}, {"formatVersion", "2"}});
}
PlistValue iconMetricsRequest() {
  return PlistValue::dictionary({{"command", "getHomeScreenIconMetrics"}});
}
PlistValue iconPNGRequest(std::string identifier) {
  return PlistValue::dictionary(
      {{"command", "getIconPNGData"}, {"bundleId", PlistValue(std::move(identifier))}});
}
PlistValue setIconStateRequest(PlistValue state) {
  return PlistValue::dictionary({{"command", "setIconState"}, {"iconState", std::move(state)}});
}
PlistValue browseRequest() {
  // The two version keys tell when an app was updated, and so when its cached icon is stale.
  const PlistValue attributes =
      PlistValue::array({"CFBundleIdentifier", "CFBundleDisplayName", "CFBundleName",
                         "ApplicationType", "SBAppTags", "LSApplicationLaunchProhibited",
                         "IsAppClip", "CFBundleShortVersionString", "CFBundleVersion"});
  return PlistValue::dictionary(
      {{"Command", "Browse"},
       {"ClientOptions",
        PlistValue::dictionary({{"ApplicationType", "Any"}, {"ReturnAttributes", attributes}})}});
}
}  // namespace

// The session is taken by value so that the coroutine frame keeps it alive while startService is
// pending. The service itself stores only the channel and the timeouts.
asio::awaitable<Result<SpringBoardService, DeviceLinkError>> SpringBoardService::start(
    std::shared_ptr<LockdownSession> session) {
  auto channel = co_await session->startService("com.apple.springboardservices");
  if (!channel)
    co_return fail(channel.error());
  co_return SpringBoardService(std::move(*channel), session->timeouts());
}

// The coroutine works through `this`, so the service must stay alive and must not be moved until
// the awaited result is there. The same holds for the other member coroutines.
asio::awaitable<Result<PlistValue, DeviceLinkError>> SpringBoardService::iconState() {
  PlistValue request = iconStateRequest();
  auto sent = co_await m_channel.send(std::move(request));
  if (!sent)
    co_return fail(sent.error());
  auto reply = co_await m_channel.receive("home screen layout", m_timeouts.iconState);
  if (!reply)
    co_return fail(reply.error());
  // Success is recognised by shape: the layout is a bare array, while an error arrives under the
  // key "Error". Without a string there, the failure says "unexpected reply".
  if (reply->asArray() != nullptr)
    co_return std::move(*reply);
  const PlistValue* error = (*reply)["Error"];
  co_return fail(DeviceLinkError::service(
      "Reading the home screen",
      error != nullptr && error->asString() != nullptr ? *error->asString() : "unexpected reply"));
}

asio::awaitable<Result<core::GridMetrics, DeviceLinkError>> SpringBoardService::iconMetrics() {
  PlistValue request = iconMetricsRequest();
  auto sent = co_await m_channel.send(std::move(request));
  if (!sent)
    co_return fail(sent.error());
  auto reply = co_await m_channel.receive("grid size", m_timeouts.gridMetrics);
  if (!reply)
    co_return fail(reply.error());
  if (reply->asDictionary() == nullptr)
    co_return fail(DeviceLinkError::malformedReply("grid size"));
  co_return core::GridMetrics(*reply->asDictionary());
}

asio::awaitable<Result<std::optional<Bytes>, DeviceLinkError>> SpringBoardService::iconPNG(
    std::string identifier) {
  PlistValue request = iconPNGRequest(std::move(identifier));
  auto sent = co_await m_channel.send(std::move(request));
  if (!sent)
    co_return fail(sent.error());
  auto reply = co_await m_channel.receive("icon image", m_timeouts.iconImage);
  if (!reply)
    co_return fail(reply.error());
  const PlistValue* png = (*reply)["pngData"];
  // A reply without image data is a success holding nothing, even if it carries an error. Only a
  // failed send or receive makes this operation fail, so a caller can tell a missing icon from a
  // broken link.
  if (png == nullptr || png->asData() == nullptr)
    co_return std::optional<Bytes>();
  co_return std::optional<Bytes>(*png->asData());
}

asio::awaitable<Result<void, DeviceLinkError>> SpringBoardService::setIconState(PlistValue state) {
  // A stop requested before anything reached the device must leave its layout alone.
  auto cancellation = co_await asio::this_coro::cancellation_state;
  // This stop and one during the settle wait below give the same connectionClosed error, so the
  // error alone does not tell whether the layout was sent.
  if (cancellation.cancelled() != asio::cancellation_type::none) {
    co_return fail(DeviceLinkError::connectionClosed());
  }
  PlistValue request = setIconStateRequest(std::move(state));
  auto sent = co_await m_channel.send(std::move(request));
  if (!sent)
    co_return fail(sent.error());
  auto executor = co_await asio::this_coro::executor;
  // A steady timer is unaffected by changes to the wall clock. It runs on the coroutine's own
  // executor, so the wait suspends this coroutine without blocking the thread.
  asio::steady_timer settle(executor, std::chrono::duration_cast<asio::steady_timer::duration>(
                                          m_timeouts.iconStateSettle));
  auto waited = co_await settle.async_wait(kNoThrow);
  // Cancelled while settling: the write went out, but the caller asked to stop waiting.
  if (std::get<0>(waited))
    co_return fail(DeviceLinkError::connectionClosed());
  co_return Result<void, DeviceLinkError>{};
}

asio::awaitable<Result<InstallationProxyService, DeviceLinkError>> InstallationProxyService::start(
    std::shared_ptr<LockdownSession> session) {
  auto channel = co_await session->startService("com.apple.mobile.installation_proxy");
  if (!channel)
    co_return fail(channel.error());
  co_return InstallationProxyService(std::move(*channel), session->timeouts());
}

asio::awaitable<Result<std::vector<core::InstalledApp>, DeviceLinkError>>
InstallationProxyService::installedApps() {
  PlistValue request = browseRequest();
  auto sent = co_await m_channel.send(std::move(request));
  if (!sent)
    co_return fail(sent.error());
  // Collects across replies; a failure in a later reply discards what earlier ones brought.
  std::vector<core::InstalledApp> apps;
  // One Browse request is answered by a series of replies. With lists of 20, 20 and 5 usable
  // records and "Complete" on the third, the loop runs three times and returns 45 apps. The
  // timeout is passed anew to each receive, so it does not limit the listing as a whole.
  for (;;) {
    auto reply = co_await m_channel.receive("installed apps", m_timeouts.installedApps);
    if (!reply)
      co_return fail(reply.error());
    if (const PlistValue* error = (*reply)["Error"];
        error != nullptr && error->asString() != nullptr) {
      co_return fail(DeviceLinkError::service("Listing installed apps", *error->asString()));
    }
    // The list is taken in before the status is looked at, because the completing reply may carry
    // records too. A reply without a list is no error.
    if (const PlistValue* list = (*reply)["CurrentList"]; list != nullptr && list->asArray()) {
      for (const PlistValue& entry : *list->asArray()) {
        if (entry.asDictionary() == nullptr)
          continue;
        // A record that yields no app is skipped, so one odd entry does not fail the whole
        // listing.
        if (auto app = core::InstalledApp::fromRecord(*entry.asDictionary())) {
          apps.push_back(std::move(*app));
        }
      }
    }
    const PlistValue* status = (*reply)["Status"];
    // Any other status, or none, means reading on.
    if (status != nullptr && status->asString() != nullptr && *status->asString() == "Complete") {
      co_return apps;
    }
  }
}

}  // namespace velloray::devicelink
