/*
 * Runs complete device operations as coroutines: open a lockdown session, start the services
 * needed on it, make the requests one after another, then close. Steps report through Result, and
 * the first error that matters ends the operation early, leaving the Opened destructor to close
 * what was open by then. The blocking classes hand these same coroutines to the event loop and
 * wait for them. USBHomeScreenDevice also passes a stop token along and translates link errors
 * into core::DeviceError.
 */
#include "DeviceLink/DeviceReader.h"

#include <optional>
#include <utility>

#include "DeviceLink/Lockdown.h"
#include "DeviceLink/Services.h"

namespace velloray::devicelink {

using core::fail;
using core::PlistValue;
using core::Result;

namespace {

// What one operation has opened; closed in the order proxy, SpringBoard, session, whatever way
// the operation ends.
struct Opened {
  Opened() = default;
  // A copy would share the session and close it from its own destructor while the original still
  // uses it.
  Opened(const Opened&) = delete;
  Opened& operator=(const Opened&) = delete;
  ~Opened() { closeAll(); }

  // Tests each member because an operation can end before SpringBoard or the proxy was started.
  // The members are not reset, so after an explicit closeAll() the destructor closes them again;
  // their close() has to accept a second call.
  void closeAll() {
    if (proxy)
      proxy->close();
    if (springBoard)
      springBoard->close();
    if (session)
      session->close();
  }

  std::shared_ptr<LockdownSession> session;
  std::optional<SpringBoardService> springBoard;
  std::optional<InstallationProxyService> proxy;
};

// Opens a session and starts SpringBoard on it.
asio::awaitable<Result<void, DeviceLinkError>> openSpringBoard(Opened& opened,
                                                               AttachedDevice device,
                                                               LinkTimeouts timeouts) {
  // Results go into the caller's Opened instead of being returned, so whatever was opened before a
  // failure already has an owner that closes it. For that reason the session is stored before
  // SpringBoard is started on it.
  auto session = co_await LockdownSession::open(std::move(device), timeouts);
  if (!session)
    co_return fail(session.error());
  opened.session = std::move(*session);
  auto springBoard = co_await SpringBoardService::start(opened.session);
  if (!springBoard)
    co_return fail(springBoard.error());
  opened.springBoard.emplace(std::move(*springBoard));
  co_return Result<void, DeviceLinkError>{};
}

// Only the sentence survives the translation; the DeviceLinkError kind is folded into the single
// kind link.
core::DeviceError toDeviceError(const DeviceLinkError& error) {
  return core::DeviceError{core::DeviceError::Kind::link, error.description()};
}

}  // namespace

asio::awaitable<Result<std::vector<AttachedDevice>, DeviceLinkError>> DeviceReader::attachedDevices(
    LinkTimeouts timeouts) {
  auto listed = co_await Usbmux::listDevices(timeouts);
  if (!listed)
    co_return fail(listed.error());
  std::vector<AttachedDevice> usb;
  for (AttachedDevice& device : *listed) {
    if (device.isUSB())
      usb.push_back(std::move(device));
  }
  // This tests the filtered list, so a computer that sees only devices not attached by USB reports
  // noDeviceConnected as well.
  if (usb.empty())
    co_return fail(DeviceLinkError::noDeviceConnected());
  co_return usb;
}

asio::awaitable<Result<core::DeviceInfo, DeviceLinkError>> DeviceReader::info(
    AttachedDevice device, LinkTimeouts timeouts) {
  auto session = co_await LockdownSession::open(std::move(device), timeouts);
  if (!session)
    co_return fail(session.error());
  // Taken as a value of its own, so it can be returned after the session is closed.
  core::DeviceInfo info = (*session)->info();
  (*session)->close();
  co_return info;
}

asio::awaitable<Result<core::DeviceSnapshot, DeviceLinkError>> DeviceReader::snapshot(
    AttachedDevice device, LinkTimeouts timeouts) {
  Opened opened;
  auto ready = co_await openSpringBoard(opened, std::move(device), timeouts);
  if (!ready)
    co_return fail(ready.error());
  auto iconState = co_await opened.springBoard->iconState();
  if (!iconState)
    co_return fail(iconState.error());
  // The grid is optional: without it the layout still loads, with the usual grid.
  auto metrics = co_await opened.springBoard->iconMetrics();
  core::GridMetrics grid = metrics ? std::move(*metrics) : core::GridMetrics();
  auto proxy = co_await InstallationProxyService::start(opened.session);
  if (!proxy)
    co_return fail(proxy.error());
  opened.proxy.emplace(std::move(*proxy));
  auto apps = co_await opened.proxy->installedApps();
  if (!apps)
    co_return fail(apps.error());
  // The session is still needed here for its info. After that everything is in memory, so the
  // connections are closed before the result is examined, and a layout that fails to decode
  // doesn't hold them open.
  auto snapshot = core::DeviceSnapshot::make(opened.session->info(), std::move(*iconState),
                                             std::move(grid), std::move(*apps));
  opened.closeAll();
  if (!snapshot)
    co_return fail(DeviceLinkError::passedOn(snapshot.error().description()));
  co_return std::move(*snapshot);
}

asio::awaitable<Result<IconImages, DeviceLinkError>> DeviceReader::icons(
    AttachedDevice device, std::vector<std::string> identifiers, IconProgress progress,
    LinkTimeouts timeouts) {
  Opened opened;
  auto ready = co_await openSpringBoard(opened, std::move(device), timeouts);
  if (!ready)
    co_return fail(ready.error());
  IconImages images;
  for (std::string& identifier : identifiers) {
    auto png = co_await opened.springBoard->iconPNG(identifier);
    if (!png)
      co_return fail(png.error());
    // A missing icon and an empty one are treated alike: the identifier gets no map entry and no
    // progress call, and the loop goes on.
    if (!*png || (*png)->empty())
      continue;
    // The callback receives a reference into the map. A repeated identifier is fetched again and
    // overwrites the same entry, so a callback that keeps the bytes has to copy them.
    Bytes& stored = images[identifier];
    stored = std::move(**png);
    if (progress)
      progress(identifier, stored);
  }
  opened.closeAll();
  co_return images;
}

asio::awaitable<Result<PlistValue, DeviceLinkError>> DeviceReader::readIconState(
    AttachedDevice device, LinkTimeouts timeouts) {
  Opened opened;
  auto ready = co_await openSpringBoard(opened, std::move(device), timeouts);
  if (!ready)
    co_return fail(ready.error());
  auto state = co_await opened.springBoard->iconState();
  // Closed before the result is looked at; success and failure are both passed on unchanged.
  opened.closeAll();
  co_return state;
}

asio::awaitable<Result<void, DeviceLinkError>> DeviceReader::writeIconState(AttachedDevice device,
                                                                            PlistValue state,
                                                                            LinkTimeouts timeouts) {
  Opened opened;
  auto ready = co_await openSpringBoard(opened, std::move(device), timeouts);
  if (!ready)
    co_return fail(ready.error());
  auto written = co_await opened.springBoard->setIconState(std::move(state));
  opened.closeAll();
  co_return written;
}

// Blocking facade

Result<std::vector<AttachedDevice>, DeviceLinkError> BlockingDeviceReader::attachedDevices() const {
  // No stop token is passed, so the outer layer of the result, which the stop-aware calls below
  // read as "cancelled", is dereferenced without a test.
  return *m_loop->runBlocking(DeviceReader::attachedDevices(m_timeouts));
}

Result<core::DeviceInfo, DeviceLinkError> BlockingDeviceReader::info(
    const AttachedDevice& device) const {
  return *m_loop->runBlocking(DeviceReader::info(device, m_timeouts));
}

Result<core::DeviceSnapshot, DeviceLinkError> BlockingDeviceReader::snapshot(
    const AttachedDevice& device) const {
  return *m_loop->runBlocking(DeviceReader::snapshot(device, m_timeouts));
}

Result<IconImages, DeviceLinkError> BlockingDeviceReader::icons(
    const AttachedDevice& device, std::vector<std::string> identifiers,
    IconProgress progress) const {
  // While this thread waits, progress runs on the loop's thread, so the callback must not call a
  // blocking method of this class itself.
  return *m_loop->runBlocking(
      DeviceReader::icons(device, std::move(identifiers), std::move(progress), m_timeouts));
}

Result<PlistValue, core::DeviceError> USBHomeScreenDevice::readIconState(std::stop_token stop) {
  // The result has two layers: the outer one is empty when a stop ended the wait, and the inner
  // one carries the device's answer or error.
  auto result = m_loop->runBlocking(DeviceReader::readIconState(m_device, m_timeouts), stop);
  if (!result)
    return fail(core::DeviceError::cancelled());
  if (!*result) {
    // Cancelling the device work can surface as an ordinary link error; a cancelled stream read,
    // for example, returns connectionClosed. When a stop was requested, such an error is therefore
    // reported as a cancellation and not as a broken cable.
    if (stop.stop_requested())
      return fail(core::DeviceError::cancelled());
    return fail(toDeviceError(result->error()));
  }
  return std::move(**result);
}

Result<void, core::DeviceError> USBHomeScreenDevice::writeIconState(const PlistValue& state,
                                                                    std::stop_token stop) {
  // The coroutine takes the state by value, so it works on its own copy and does not depend on the
  // caller's object. The stop token is consulted only after an error: a write that succeeded
  // counts as a success even if a stop request arrived meanwhile.
  auto result =
      m_loop->runBlocking(DeviceReader::writeIconState(m_device, state, m_timeouts), stop);
  if (!result)
    return fail(core::DeviceError::cancelled());
  if (!*result) {
    if (stop.stop_requested())
      return fail(core::DeviceError::cancelled());
    return fail(toDeviceError(result->error()));
  }
  return {};
}

}  // namespace velloray::devicelink
