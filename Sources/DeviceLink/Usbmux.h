// Usbmux: the client of the host's USB multiplexing service (usbmuxd) on its Unix-domain socket.
//
// Four operations, each on a connection of its own that carries exactly one request: list the
// attached devices, read the host's pairing record for one device, read the host's system BUID,
// and open a tunnel to a TCP port on a device. Every connection is closed before the operation
// returns, on success and on failure, except the tunnel of a successful `connect`, which the
// caller owns. No state; operations may run concurrently on the DeviceLink loop.
#pragma once

#include <asio/awaitable.hpp>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "DeviceLink/DeviceLinkError.h"
#include "DeviceLink/DeviceStream.h"
#include "DeviceLink/LinkTimeouts.h"
#include "VellorayCore/PlistValue.h"
#include "VellorayCore/Result.h"

namespace velloray::devicelink {

// One entry of usbmuxd's device list.
struct AttachedDevice {
  std::int64_t deviceID = 0;   // usbmuxd's number for the attachment; passed back in Connect
  std::string udid;            // the device's serial number
  std::string connectionType;  // "USB" for a cable; empty when usbmuxd does not say

  [[nodiscard]] bool isUSB() const { return connectionType == "USB"; }
  friend bool operator==(const AttachedDevice&, const AttachedDevice&) = default;
};
std::ostream& operator<<(std::ostream& out, const AttachedDevice& device);

// The host's pairing record for one device. The private key only ever goes into OpenSSL: it is
// never printed (see PrintTo), logged or written anywhere.
struct PairRecord {
  std::string hostID;                     // sent in StartSession
  std::optional<std::string> systemBUID;  // fallback when usbmuxd has no BUID
  Bytes hostCertificate;                  // PEM text: the TLS client certificate (chain)
  Bytes hostPrivateKey;                   // PEM text: the TLS client key

  // Nothing when HostID is not a string or HostCertificate/HostPrivateKey are not data.
  static std::optional<PairRecord> fromPlist(const core::PlistValue& plist);
  friend bool operator==(const PairRecord&, const PairRecord&) = default;
};
// For test output: everything but the key.
void PrintTo(const PairRecord& record, std::ostream* out);

// The 16-byte usbmuxd packet header and its rules, shared by the client and the fuzz target.
inline constexpr std::size_t kUsbmuxHeaderSize = 16;
inline constexpr std::uint32_t kUsbmuxMaxPacketLength = 0x3FFFFFF;

// The payload length of a reply header, or malformedReply("usbmuxd packet length") when the
// packet length is outside 16...0x3FFFFFF.
core::Result<std::uint32_t, DeviceLinkError> usbmuxPayloadLength(
    std::span<const std::uint8_t, kUsbmuxHeaderSize> header);
// The reply payload as a property list, or malformedReply("usbmuxd reply").
core::Result<core::PlistValue, DeviceLinkError> usbmuxPayload(
    std::span<const std::uint8_t> payload);
// A request packet: the three client keys set, XML, header in front.
core::Result<Bytes, DeviceLinkError> encodeUsbmuxRequest(core::PlistValue::Dictionary request);

// Reading replies (the reply of each request, as parsed).
core::Result<std::vector<AttachedDevice>, DeviceLinkError> devicesFromReply(
    const core::PlistValue& reply);
core::Result<std::optional<PairRecord>, DeviceLinkError> pairRecordFromReply(
    const core::PlistValue& reply);
std::optional<std::string> buidFromReply(const core::PlistValue& reply);
std::int64_t connectResultCode(const core::PlistValue& reply);
// The port as Connect sends it: the low 16 bits, bytes exchanged.
std::int64_t portNumberOnTheWire(std::int64_t port);

class Usbmux {
 public:
  // VELLORAY_USBMUXD_SOCKET when it is set (even to nothing), else "/var/run/usbmuxd".
  static std::string socketPath();

  static asio::awaitable<core::Result<std::vector<AttachedDevice>, DeviceLinkError>> listDevices(
      LinkTimeouts timeouts = {});
  // Nothing when usbmuxd has no record; a record that is not a property list fails with that
  // error's own sentence.
  static asio::awaitable<core::Result<std::optional<PairRecord>, DeviceLinkError>> readPairRecord(
      std::string udid, LinkTimeouts timeouts = {});
  static asio::awaitable<core::Result<std::optional<std::string>, DeviceLinkError>> readBUID(
      LinkTimeouts timeouts = {});
  // A stream carrying the bytes of `port` on the device; the caller owns and closes it.
  static asio::awaitable<core::Result<std::shared_ptr<DeviceStream>, DeviceLinkError>> connect(
      AttachedDevice device, std::int64_t port, LinkTimeouts timeouts = {});
};

}  // namespace velloray::devicelink
