/*
 * Speaks the usbmuxd side of a connection: serveUsbmuxd() reads a packet, checks its framing,
 * parses the property list and picks an answer by MessageType. Injected faults are consulted
 * before the regular answer and may replace it, corrupt it or end the connection. The loop goes on
 * while the answering helpers return true. Connect is different: it hands the connection to
 * connect(), which turns it into a raw tunnel to lockdown or a service, and no further packets are
 * read from it.
 */
#include "velloray-devicesim/Usbmuxd.h"

#include "velloray-devicesim/Lockdown.h"
#include "velloray-devicesim/Services.h"
#include "velloray-devicesim/Simulator.h"

namespace velloray::devicesim {
namespace {

using core::PlistFormat;
using core::PlistValue;

constexpr std::uint32_t kPlistMessage = 8;

struct Header {
  std::uint32_t length = 0;
  std::uint32_t version = 0;
  std::uint32_t type = 0;
  std::uint32_t tag = 0;
};

// Assembles the value byte by byte, so the result does not depend on the machine's byte order.
// Bytes 10 00 00 00 (hex) give 16.
std::uint32_t littleEndian32(const unsigned char* bytes) {
  return std::uint32_t{bytes[0]} | (std::uint32_t{bytes[1]} << 8) |
         (std::uint32_t{bytes[2]} << 16) | (std::uint32_t{bytes[3]} << 24);
}

void appendLittleEndian32(std::string& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) {
    out.push_back(static_cast<char>((value >> shift) & 0xFF));
  }
}

// The length is passed in rather than computed, which lets the fault cases announce a size that
// does not match the payload. A regular caller passes the payload size plus 16 for the header.
std::string packet(std::uint32_t length, std::uint32_t tag, std::string_view payload) {
  std::string out;
  appendLittleEndian32(out, length);
  appendLittleEndian32(out, 1);
  appendLittleEndian32(out, kPlistMessage);
  appendLittleEndian32(out, tag);
  out += payload;
  return out;
}

// Returns false when the message cannot be serialised or written; callers treat that as the end of
// the connection.
bool send(Connection& connection, std::uint32_t tag, const PlistValue& message) {
  const auto bytes = message.serialized(PlistFormat::xml);
  if (!bytes) {
    return false;
  }
  const std::string_view payload(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  return connection.writeAll(packet(static_cast<std::uint32_t>(payload.size() + 16), tag, payload));
}

bool sendResult(Connection& connection, std::uint32_t tag, std::int64_t number) {
  return send(connection, tag,
              PlistValue::dictionary({{"MessageType", "Result"}, {"Number", number}}));
}

// A fault in usbmuxd's own framing. False when the connection is finished.
bool answerWithFault(Connection& connection, std::uint32_t tag, const Fault& fault) {
  switch (fault.action) {
    case Fault::Action::error:
      // Error and reply faults are well-formed answers, so the connection stays usable if the
      // write succeeds. The remaining actions return false and end it.
      return sendResult(connection, tag, fault.number);
    case Fault::Action::reply:
      return send(connection, tag, fault.reply);
    case Fault::Action::silent:
      // Keeps the connection open without answering, so the client sees a stall and not a
      // disconnect; it ends when the client closes.
      connection.drainUntilClosed();
      return false;
    case Fault::Action::drop:
      return false;
    case Fault::Action::malformedLength: {
      // One past the largest packet a client takes.
      [[maybe_unused]] const bool sent = connection.writeAll(packet(0x4000000, tag, ""));
      return false;
    }
    case Fault::Action::malformedPayload: {
      // The framing is correct here and only the content is bad, so the client fails in its
      // property list parser and not while reading the packet.
      const std::string garbage = "\x01\x02 this is not a property list";
      [[maybe_unused]] const bool written = connection.writeAll(
          packet(static_cast<std::uint32_t>(garbage.size() + 16), tag, garbage));
      return false;
    }
  }
  return false;
}

// ListDevices and ReadBUID name no device, so a fault set on any device applies. Devices are asked
// in order and those after the first hit are not asked.
std::optional<Fault> anyDeviceFault(Simulator& simulator, std::string_view request) {
  for (const auto& device : simulator.devices()) {
    if (auto fault = device->takeFault(request)) {
      return fault;
    }
  }
  return std::nullopt;
}

PlistValue deviceList(const Simulator& simulator) {
  PlistValue::Array list;
  for (const auto& device : simulator.devices()) {
    // Detached devices are left out, so the list may be empty but is still sent.
    if (!device->attached()) {
      continue;
    }
    const std::string& type = device->config().connectionType;
    PlistValue::Dictionary properties{
        {"DeviceID", device->deviceID()},
        {"SerialNumber", device->udid()},
        {"ConnectionType", type},
    };
    if (type == "USB") {
      properties["ConnectionSpeed"] = std::int64_t{480000000};
      // Adding the ID gives each USB device a distinct location: device 1 gets 0x01100001.
      properties["LocationID"] = std::int64_t{0x01100000} + device->deviceID();
      properties["ProductID"] = std::int64_t{0x12A8};
      properties["USBSerialNumber"] = device->udid();
    }
    list.push_back(PlistValue::dictionary({
        {"DeviceID", device->deviceID()},
        {"MessageType", "Attached"},
        {"Properties", PlistValue(std::move(properties))},
    }));
  }
  return PlistValue::dictionary({{"DeviceList", PlistValue(std::move(list))}});
}

// A missing key and a value that is not a string both give an empty string, which then matches no
// known request type.
std::string textUnder(const PlistValue& value, std::string_view key) {
  const PlistValue* found = value[key];
  return found != nullptr && found->asString() != nullptr ? *found->asString() : std::string();
}

// Connect: on success the connection becomes the tunnel and is served here until it closes.
void connect(Connection& connection, Simulator& simulator, std::uint32_t tag,
             const PlistValue& request) {
  const PlistValue* idValue = request["DeviceID"];
  const PlistValue* portValue = request["PortNumber"];
  const auto deviceID = idValue != nullptr ? idValue->intValue() : std::nullopt;
  const auto portNumber = portValue != nullptr ? portValue->intValue() : std::nullopt;
  SimulatedDevice* device = deviceID ? simulator.deviceWithID(*deviceID) : nullptr;
  // Checked before faults, so a Connect fault shows only for an attached device and a request with
  // a port number.
  if (device == nullptr || !device->attached() || !portNumber) {
    [[maybe_unused]] const bool sent = sendResult(connection, tag, kResultBadDevice);
    return;
  }
  if (const auto fault = device->takeFault("Connect")) {
    [[maybe_unused]] const bool answered = answerWithFault(connection, tag, *fault);
    return;
  }
  // Only the low 16 bits count. A client that wants port 62078 (0xF27E) sends 32498 (0x7EF2), and
  // the swap restores it.
  const std::uint16_t port = swapPortBytes(static_cast<std::uint16_t>(*portNumber & 0xFFFF));
  if (port == kLockdownPort) {
    // The result packet has to go out before lockdown starts, because every byte after it belongs
    // to the tunnel.
    if (sendResult(connection, tag, kResultOK)) {
      serveLockdown(connection, *device, simulator.pairing());
    }
    return;
  }
  // A port for which the device has no service is answered as a refused connection.
  const auto service = device->takeService(port);
  if (!service) {
    [[maybe_unused]] const bool sent = sendResult(connection, tag, kResultConnectionRefused);
    return;
  }
  if (!sendResult(connection, tag, kResultOK)) {
    return;
  }
  std::string error;
  // TLS starts after the plain result packet and before the service's first byte. If the handshake
  // fails, returning ends the connection with no further usbmuxd answer.
  if (service->ssl && !connection.startTlsServer(simulator.pairing().tls->serverContext(), error)) {
    return;
  }
  serveService(service->name, connection, *device);
}

}  // namespace

void serveUsbmuxd(Connection& connection, Simulator& simulator) {
  for (;;) {
    unsigned char bytes[16];
    if (!connection.readExact(bytes, sizeof bytes)) {
      return;
    }
    const Header header{littleEndian32(bytes), littleEndian32(bytes + 4), littleEndian32(bytes + 8),
                        littleEndian32(bytes + 12)};
    // The lower bound protects the subtraction below: a length of 10 would wrap to 4294967290. The
    // upper bound is checked before allocating, and as the length includes the header, a payload
    // has at most 1048560 bytes.
    if (header.length < 16 || header.length > kMaxUsbmuxdPacket) {
      return;
    }
    std::string payload(header.length - 16, '\0');
    if (!connection.readExact(payload.data(), payload.size())) {
      return;
    }
    auto request = PlistValue::fromBytes(std::string_view(payload));
    // A packet that is not a property list dictionary is answered and then the connection ends,
    // unlike an unknown MessageType, which gets the same code but leaves the loop running.
    if (header.type != kPlistMessage || !request || request->asDictionary() == nullptr) {
      [[maybe_unused]] const bool sent = sendResult(connection, header.tag, kResultBadCommand);
      return;
    }

    const std::string type = textUnder(*request, "MessageType");
    bool more = true;
    if (type == "ListDevices" || type == "ReadBUID") {
      if (const auto fault = anyDeviceFault(simulator, type)) {
        more = answerWithFault(connection, header.tag, *fault);
      } else if (type == "ListDevices") {
        more = send(connection, header.tag, deviceList(simulator));
      } else {
        more = send(connection, header.tag,
                    PlistValue::dictionary({{"BUID", simulator.pairing().systemBUID}}));
      }
    } else if (type == "ReadPairRecord") {
      SimulatedDevice* device = simulator.device(textUnder(*request, "PairRecordID"));
      // An unknown device has no faults to take and falls through to the bad device result, the
      // same answer an unpaired one gets.
      const auto fault = device != nullptr ? device->takeFault(type) : std::nullopt;
      if (fault) {
        more = answerWithFault(connection, header.tag, *fault);
      } else if (device == nullptr || !device->config().paired) {
        more = sendResult(connection, header.tag, kResultBadDevice);
      } else {
        // The record is serialised on its own and its bytes are nested in the reply, so the client
        // parses a second property list. If that fails, nothing is sent and the connection ends.
        const auto record = simulator.pairing().record().serialized(PlistFormat::xml);
        more = record &&
               send(connection, header.tag, PlistValue::dictionary({{"PairRecordData", *record}}));
      }
    } else if (type == "Connect") {
      // The loop ends even when the connect was refused, so a client needs a new connection for
      // its next attempt.
      connect(connection, simulator, header.tag, *request);
      return;
    } else {
      more = sendResult(connection, header.tag, kResultBadCommand);
    }
    if (!more) {
      return;
    }
  }
}

}  // namespace velloray::devicesim
