#include "DeviceLink/Usbmux.h"

#include <cstdlib>
#include <ostream>
#include <utility>

namespace velloray::devicelink {

using core::fail;
using core::PlistValue;
using core::Result;

namespace {

constexpr std::uint32_t kProtocolVersion = 1;
constexpr std::uint32_t kPlistMessage = 8;
constexpr std::uint32_t kTag = 1;

void putLittleEndian(Bytes& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8)
    out.push_back(static_cast<std::uint8_t>(value >> shift));
}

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
  auto header = co_await stream->read(kUsbmuxHeaderSize, timeout, "usbmuxd");
  if (!header)
    co_return fail(header.error());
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
  stream->close();
  co_return reply;
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const AttachedDevice& device) {
  return out << "AttachedDevice{" << device.deviceID << ", " << device.udid << ", "
             << device.connectionType << "}";
}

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

void PrintTo(const PairRecord& record, std::ostream* out) {
  *out << "PairRecord{hostID: " << record.hostID
       << ", systemBUID: " << record.systemBUID.value_or("(none)")
       << ", hostCertificate: " << record.hostCertificate.size() << " bytes"
       << ", hostPrivateKey: (" << record.hostPrivateKey.size() << " bytes, not shown)}";
}

Result<std::uint32_t, DeviceLinkError> usbmuxPayloadLength(
    std::span<const std::uint8_t, kUsbmuxHeaderSize> header) {
  const std::uint32_t length = std::uint32_t{header[0]} | (std::uint32_t{header[1]} << 8) |
                               (std::uint32_t{header[2]} << 16) | (std::uint32_t{header[3]} << 24);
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
    devices.push_back(AttachedDevice{
        *deviceID, *serial->asString(),
        type != nullptr && type->asString() != nullptr ? *type->asString() : std::string()});
  }
  return devices;
}

Result<std::optional<PairRecord>, DeviceLinkError> pairRecordFromReply(const PlistValue& reply) {
  const PlistValue* data = reply["PairRecordData"];
  if (data == nullptr || data->asData() == nullptr)
    return std::optional<PairRecord>();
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

std::int64_t connectResultCode(const PlistValue& reply) {
  const PlistValue* number = reply["Number"];
  if (number == nullptr)
    return -1;
  return number->intValue().value_or(-1);
}

std::int64_t portNumberOnTheWire(std::int64_t port) {
  const auto low = static_cast<std::uint16_t>(port & 0xFFFF);
  return static_cast<std::uint16_t>((low >> 8) | (low << 8));
}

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
  co_return pairRecordFromReply(*reply);
}

asio::awaitable<Result<std::optional<std::string>, DeviceLinkError>> Usbmux::readBUID(
    LinkTimeouts timeouts) {
  PlistValue::Dictionary request;
  request["MessageType"] = PlistValue("ReadBUID");
  auto reply = co_await ask(std::move(request), timeouts);
  if (!reply)
    co_return fail(reply.error());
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
  request["PortNumber"] = PlistValue(portNumberOnTheWire(port));
  auto reply = co_await exchange(stream, std::move(request), timeouts.usbmuxdReply);
  if (!reply) {
    stream->close();
    co_return fail(reply.error());
  }
  const std::int64_t code = connectResultCode(*reply);
  if (code != 0) {
    stream->close();
    co_return fail(DeviceLinkError::connectionRefused(port, code));
  }
  co_return stream;
}

}  // namespace velloray::devicelink
