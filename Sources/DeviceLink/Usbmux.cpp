/*
 * Turns each usbmuxd operation into a request dictionary, one round trip and a reading of the
 * reply. exchange does the round trip on a stream it leaves open, also when it fails, so closing
 * is up to its caller. ask adds the opening and closing for the three queries. connect calls
 * exchange directly, because its stream has to outlive the request and become the tunnel.
 */
#include "DeviceLink/Usbmux.h"

#include <cstdlib>
#include <ostream>
#include <utility>

namespace velloray::devicelink {

using core::fail;
using core::PlistValue;
using core::Result;

namespace {

// usbmuxd's result code for a Connect to a device it no longer has.
constexpr std::int64_t kDeviceGone = 2;

// One request and its reply on a fresh connection.
asio::awaitable<Result<PlistValue, DeviceLinkError>> exchange(std::shared_ptr<DeviceStream> stream,
                                                              PlistValue::Dictionary request,
                                                              Duration timeout) {
  auto packet = encodeUsbmuxRequest(std::move(request));
  if (!packet)
    co_return fail(packet.error());
  auto written = co_await stream->write(std::move(*packet));
  if (!written)
    co_return fail(written.error());
  // The reply is read in two steps, since only the header tells how long the payload is. Each read
  // gets the full timeout, so a slow reply can take longer than one timeout in total.
  auto header = co_await stream->read(kUsbmuxHeaderSize, timeout, "usbmuxd");
  if (!header)
    co_return fail(header.error());
  // The length is checked before it is used, so a corrupt header ends here instead of asking for a
  // huge payload. The span does not check the buffer's size: it relies on read delivering all 16
  // bytes.
  auto length = usbmuxPayloadLength(
      std::span<const std::uint8_t, kUsbmuxHeaderSize>(header->data(), kUsbmuxHeaderSize));
  if (!length)
    co_return fail(length.error());
  auto payload = co_await stream->read(*length, timeout, "usbmuxd");
  if (!payload)
    co_return fail(payload.error());
  co_return usbmuxPayload(*payload);
}

// Opens a connection, sends `request` and returns the reply; the connection is closed.
asio::awaitable<Result<PlistValue, DeviceLinkError>> ask(PlistValue::Dictionary request,
                                                         LinkTimeouts timeouts) {
  auto connected = co_await DeviceStream::connect(Usbmux::socketPath(), timeouts.usbmuxdConnect);
  if (!connected)
    co_return fail(connected.error());
  std::shared_ptr<DeviceStream> stream = std::move(*connected);
  auto reply = co_await exchange(stream, std::move(request), timeouts.usbmuxdReply);
  // The reply is held in a variable so that the stream is closed whether the exchange succeeded or
  // failed.
  stream->close();
  co_return reply;
}

}  // namespace

std::string Usbmux::socketPath() {
  if (const char* path = std::getenv("VELLORAY_USBMUXD_SOCKET"); path != nullptr)
    return path;
  return "/var/run/usbmuxd";
}

asio::awaitable<Result<std::vector<AttachedDevice>, DeviceLinkError>> Usbmux::listDevices(
    LinkTimeouts timeouts) {
  PlistValue::Dictionary request;
  request["MessageType"] = PlistValue("ListDevices");
  auto reply = co_await ask(std::move(request), timeouts);
  if (!reply)
    co_return fail(reply.error());
  co_return devicesFromReply(*reply);
}

asio::awaitable<Result<std::optional<PairRecord>, DeviceLinkError>> Usbmux::readPairRecord(
    std::string udid, LinkTimeouts timeouts) {
  PlistValue::Dictionary request;
  request["MessageType"] = PlistValue("ReadPairRecord");
  request["PairRecordID"] = PlistValue(std::move(udid));
  auto reply = co_await ask(std::move(request), timeouts);
  if (!reply)
    co_return fail(reply.error());
  // A failed Result means the exchange or the record could not be read; an empty optional inside a
  // good Result means there is no record.
  co_return pairRecordFromReply(*reply);
}

asio::awaitable<Result<std::optional<std::string>, DeviceLinkError>> Usbmux::readBUID(
    LinkTimeouts timeouts) {
  PlistValue::Dictionary request;
  request["MessageType"] = PlistValue("ReadBUID");
  auto reply = co_await ask(std::move(request), timeouts);
  if (!reply)
    co_return fail(reply.error());
  // Once a reply has been decoded this cannot fail: a missing BUID is a success holding nothing.
  co_return buidFromReply(*reply);
}

asio::awaitable<Result<std::shared_ptr<DeviceStream>, DeviceLinkError>> Usbmux::connect(
    AttachedDevice device, std::int64_t port, LinkTimeouts timeouts) {
  auto connected = co_await DeviceStream::connect(socketPath(), timeouts.usbmuxdConnect);
  if (!connected)
    co_return fail(connected.error());
  std::shared_ptr<DeviceStream> stream = std::move(*connected);
  PlistValue::Dictionary request;
  request["MessageType"] = PlistValue("Connect");
  request["DeviceID"] = PlistValue(device.deviceID);
  // Port 4660 (0x1234), for example, goes out as 13330 (0x3412).
  request["PortNumber"] = PlistValue(portNumberOnTheWire(port));
  auto reply = co_await exchange(stream, std::move(request), timeouts.usbmuxdReply);
  if (!reply) {
    stream->close();
    co_return fail(reply.error());
  }
  const std::int64_t code = connectResultCode(*reply);
  // Zero means connected, and from then on the stream carries the tunnel's bytes. Other codes
  // close it; the refusal reports the port as the caller gave it, not with its bytes exchanged.
  if (code != 0) {
    stream->close();
    // usbmuxd answers 2 when the device is no longer attached: advice to unlock it would mislead.
    co_return fail(code == kDeviceGone ? DeviceLinkError::connectionClosed()
                                       : DeviceLinkError::connectionRefused(port, code));
  }
  co_return stream;
}

}  // namespace velloray::devicelink
