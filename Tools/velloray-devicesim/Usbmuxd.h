// The simulated usbmuxd: its wire protocol on the Unix socket.
//
// Every packet is a 16-byte little-endian header (length including the header, version 1,
// message type 8 for a property list, a tag echoed in the reply) followed by an XML property
// list. ListDevices, ReadPairRecord, ReadBUID and Connect are answered; after a successful
// Connect the same connection carries the device port's bytes: lockdown on 62078, or a service
// on a port that lockdown's StartService handed out.
#pragma once

#include "velloray-devicesim/Connection.h"

namespace velloray::devicesim {

class Simulator;

// usbmuxd result codes, as the real service sends them.
inline constexpr std::int64_t kResultOK = 0;
inline constexpr std::int64_t kResultBadCommand = 1;
inline constexpr std::int64_t kResultBadDevice = 2;
inline constexpr std::int64_t kResultConnectionRefused = 3;

// Requests beyond this are not usbmuxd's; the connection is closed.
inline constexpr std::uint32_t kMaxUsbmuxdPacket = 1U << 20;

void serveUsbmuxd(Connection& connection, Simulator& simulator);

// Connect's PortNumber: the port in network byte order read as a host integer, both ways.
constexpr std::uint16_t swapPortBytes(std::uint16_t port) {
  return static_cast<std::uint16_t>(((port & 0xFF) << 8) | (port >> 8));
}

}  // namespace velloray::devicesim
