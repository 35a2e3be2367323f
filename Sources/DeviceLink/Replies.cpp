// The readers and writers of usbmuxd packets and plist frames, apart from the connections
// that carry them, so that the fuzz target can feed them arbitrary bytes.
#include <limits>
#include <ostream>
#include <utility>

#include "DeviceLink/PlistChannel.h"
#include "DeviceLink/Usbmux.h"

namespace velloray::devicelink {

using core::fail;
using core::PlistValue;
using core::Result;

namespace {

// Sent unchanged as the second, third and fourth header words of each request; the first word is
// the packet length.
constexpr std::uint32_t kProtocolVersion = 1;
constexpr std::uint32_t kPlistMessage = 8;
constexpr std::uint32_t kTag = 1;

// Emits the low byte first whatever the host's byte order: 300 (0x012C) becomes 2C 01 00 00.
void putLittleEndian(Bytes& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8)
    out.push_back(static_cast<std::uint8_t>(value >> shift));
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const AttachedDevice& device) {
  return out << "AttachedDevice{" << device.deviceID << ", " << device.udid << ", "
             << device.connectionType << "}";
}

// Needs HostID as text and both the certificate and the key as data; if one is missing or of
// another type there is no record at all. SystemBUID may be absent. The certificate and key bytes
// are copied without being parsed, so bad PEM only shows up later, at the TLS upgrade.
std::optional<PairRecord> PairRecord::fromPlist(const PlistValue& plist) {
  const PlistValue* hostID = plist["HostID"];
  const PlistValue* certificate = plist["HostCertificate"];
  const PlistValue* key = plist["HostPrivateKey"];
  if (hostID == nullptr || hostID->asString() == nullptr)
    return std::nullopt;
  if (certificate == nullptr || certificate->asData() == nullptr)
    return std::nullopt;
  if (key == nullptr || key->asData() == nullptr)
    return std::nullopt;
  PairRecord record;
  record.hostID = *hostID->asString();
  if (const PlistValue* buid = plist["SystemBUID"];
      buid != nullptr && buid->asString() != nullptr) {
    record.systemBUID = *buid->asString();
  }
  record.hostCertificate = *certificate->asData();
  record.hostPrivateKey = *key->asData();
  return record;
}

// GoogleTest's printing hook. It gives sizes in place of the certificate and key bytes, so a
// failed assertion does not put the private key in a test log.
void PrintTo(const PairRecord& record, std::ostream* out) {
  *out << "PairRecord{hostID: " << record.hostID
       << ", systemBUID: " << record.systemBUID.value_or("(none)")
       << ", hostCertificate: " << record.hostCertificate.size() << " bytes"
       << ", hostPrivateKey: (" << record.hostPrivateKey.size() << " bytes, not shown)}";
}

Result<std::uint32_t, DeviceLinkError> usbmuxPayloadLength(
    std::span<const std::uint8_t, kUsbmuxHeaderSize> header) {
  // Each byte is widened before its shift; a plain uint8_t would be promoted to signed int, where
  // a shift by 24 can reach the sign bit. Example: 74 01 00 00 reads as 372.
  const std::uint32_t length = std::uint32_t{header[0]} | (std::uint32_t{header[1]} << 8) |
                               (std::uint32_t{header[2]} << 16) | (std::uint32_t{header[3]} << 24);
  // The announced length counts the header too, so a smaller value is impossible, and the
  // subtraction below would wrap around to a huge payload. A length equal to the header size is
  // accepted and gives a payload of 0.
  if (length < kUsbmuxHeaderSize || length > kUsbmuxMaxPacketLength) {
    return fail(DeviceLinkError::malformedReply("usbmuxd packet length"));
  }
  return length - static_cast<std::uint32_t>(kUsbmuxHeaderSize);
}

Result<PlistValue, DeviceLinkError> usbmuxPayload(std::span<const std::uint8_t> payload) {
  auto value = PlistValue::fromBytes(payload);
  if (!value)
    return fail(DeviceLinkError::malformedReply("usbmuxd reply"));
  return std::move(*value);
}

Result<Bytes, DeviceLinkError> encodeUsbmuxRequest(PlistValue::Dictionary request) {
  request["ClientVersionString"] = PlistValue("velloray");
  request["ProgName"] = PlistValue("Velloray");
  request["kLibUSBMuxVersion"] = PlistValue(3);
  auto payload = PlistValue(std::move(request)).serialized(core::PlistFormat::xml);
  if (!payload)
    return fail(DeviceLinkError::passedOn(payload.error().description()));
  // Leaves room for the header in the 32-bit length word, so the sum cast below cannot be
  // truncated.
  if (payload->size() > 0xFFFFFFFFu - kUsbmuxHeaderSize) {
    return fail(DeviceLinkError::passedOn(
        core::PlistFormatError{core::PlistFormatError::Operation::write, "request too large"}
            .description()));
  }
  Bytes packet;
  packet.reserve(kUsbmuxHeaderSize + payload->size());
  putLittleEndian(packet, static_cast<std::uint32_t>(payload->size() + kUsbmuxHeaderSize));
  putLittleEndian(packet, kProtocolVersion);
  putLittleEndian(packet, kPlistMessage);
  putLittleEndian(packet, kTag);
  packet.insert(packet.end(), payload->begin(), payload->end());
  return packet;
}

// Only a missing or non-array "DeviceList" is an error. An entry without properties, an integer id
// or a text serial is skipped, so one odd entry does not hide the others, and an empty list gives
// an empty vector. Nothing is merged: a serial listed twice comes back as two devices.
Result<std::vector<AttachedDevice>, DeviceLinkError> devicesFromReply(const PlistValue& reply) {
  const PlistValue* list = reply["DeviceList"];
  if (list == nullptr || list->asArray() == nullptr) {
    return fail(DeviceLinkError::malformedReply("device list"));
  }
  std::vector<AttachedDevice> devices;
  for (const PlistValue& entry : *list->asArray()) {
    const PlistValue* properties = entry["Properties"];
    if (properties == nullptr)
      continue;
    std::optional<std::int64_t> deviceID;
    if (const PlistValue* id = (*properties)["DeviceID"]; id != nullptr)
      deviceID = id->intValue();
    // Falls back to the id beside "Properties" when the one inside is missing or not an integer.
    if (!deviceID) {
      if (const PlistValue* id = entry["DeviceID"]; id != nullptr)
        deviceID = id->intValue();
    }
    if (!deviceID)
      continue;
    const PlistValue* serial = (*properties)["SerialNumber"];
    if (serial == nullptr || serial->asString() == nullptr)
      continue;
    const PlistValue* type = (*properties)["ConnectionType"];
    // The connection type is optional; without it the device is still listed, with an empty
    // string.
    devices.push_back(AttachedDevice{
        *deviceID, *serial->asString(),
        type != nullptr && type->asString() != nullptr ? *type->asString() : std::string()});
  }
  return devices;
}

// Three outcomes: a record; nothing, when the reply has no record data or the record lacks a
// required field; an error, when the data cannot be parsed.
Result<std::optional<PairRecord>, DeviceLinkError> pairRecordFromReply(const PlistValue& reply) {
  const PlistValue* data = reply["PairRecordData"];
  if (data == nullptr || data->asData() == nullptr)
    return std::optional<PairRecord>();
  // The record is a property list of its own, serialised into a data value of the reply, so it is
  // parsed a second time.
  auto record = PlistValue::fromBytes(*data->asData());
  if (!record)
    return fail(DeviceLinkError::passedOn(record.error().description()));
  return PairRecord::fromPlist(*record);
}

std::optional<std::string> buidFromReply(const PlistValue& reply) {
  const PlistValue* buid = reply["BUID"];
  if (buid == nullptr || buid->asString() == nullptr)
    return std::nullopt;
  return *buid->asString();
}

// usbmuxd reports success as 0, so a missing or non-integer number becomes -1 and cannot pass for
// success.
std::int64_t connectResultCode(const PlistValue& reply) {
  const PlistValue* number = reply["Number"];
  if (number == nullptr)
    return -1;
  return number->intValue().value_or(-1);
}

// Swaps the two low bytes to give the port in network order as a little-endian number: 62078
// (0xF27E) becomes 32498 (0x7EF2). Higher bits are dropped, so the caller must pass a real port
// number.
std::int64_t portNumberOnTheWire(std::int64_t port) {
  const auto low = static_cast<std::uint16_t>(port & 0xFFFF);
  return static_cast<std::uint16_t>((low >> 8) | (low << 8));
}

Result<std::uint32_t, DeviceLinkError> plistFrameLength(std::span<const std::uint8_t, 4> prefix,
                                                        const std::string& what) {
  // High byte first, the reverse of the usbmuxd header, and the prefix is not counted: 00 00 01 2C
  // announces 300 bytes of payload.
  const std::uint32_t length = (std::uint32_t{prefix[0]} << 24) | (std::uint32_t{prefix[1]} << 16) |
                               (std::uint32_t{prefix[2]} << 8) | std::uint32_t{prefix[3]};
  // Checked before the payload is read, so a garbled prefix cannot make receive wait for
  // gigabytes.
  if (length == 0 || length > kMaxPlistFrameLength) {
    return fail(DeviceLinkError::malformedReply(what + " length"));
  }
  return length;
}

Result<PlistValue, DeviceLinkError> plistFramePayload(std::span<const std::uint8_t> payload,
                                                      const std::string& what) {
  auto value = PlistValue::fromBytes(payload);
  if (!value)
    return fail(DeviceLinkError::malformedReply(what));  // the parser's reason is dropped
  return std::move(*value);
}

Result<Bytes, DeviceLinkError> encodePlistFrame(const PlistValue& value, core::PlistFormat format) {
  auto payload = value.serialized(format);
  if (!payload)
    return fail(DeviceLinkError::passedOn(payload.error().description()));
  // The bound is what four prefix bytes can hold; kMaxPlistFrameLength is applied only to frames
  // being read.
  if (payload->size() > std::numeric_limits<std::uint32_t>::max()) {
    return fail(DeviceLinkError::passedOn(
        core::PlistFormatError{core::PlistFormatError::Operation::write, "message too large"}
            .description()));
  }
  const auto length = static_cast<std::uint32_t>(payload->size());
  // Each cast keeps just the low byte of the shifted value, so 300 is written as 00 00 01 2C.
  Bytes frame{static_cast<std::uint8_t>(length >> 24), static_cast<std::uint8_t>(length >> 16),
              static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)};
  frame.insert(frame.end(), payload->begin(), payload->end());
  return frame;
}

Duration secondsAsDuration(std::int64_t seconds) {
  // The most whole seconds that fit when counted in nanoseconds: 9223372036 with a 64-bit count.
  // That value still converts exactly, while 9223372037 would overflow and gives Duration::max()
  // instead.
  constexpr std::int64_t kLimit = std::numeric_limits<Duration::rep>::max() / 1'000'000'000;
  if (seconds > kLimit)
    return Duration::max();
  if (seconds < -kLimit)
    return Duration::min();
  return std::chrono::seconds(seconds);
}

}  // namespace velloray::devicelink
