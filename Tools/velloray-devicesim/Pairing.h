// The host side of the simulated pairing: who the host is (its HostID and the system BUID)
// and the record usbmuxd hands out for every paired device.
#pragma once

#include <memory>
#include <string>

#include "VellorayCore/PlistValue.h"
#include "velloray-devicesim/TlsIdentity.h"

namespace velloray::devicesim {

struct Pairing {
  std::shared_ptr<const TlsIdentity> tls;
  std::string hostID;
  std::string systemBUID;

  // The pairing record as usbmuxd stores it: "HostID", "SystemBUID", the host certificate and
  // private key, the device and root certificates (PEM text in data values).
  [[nodiscard]] core::PlistValue record() const;
};

// A random RFC 4122 version 4 UUID in upper case, as lockdown spells host identifiers.
std::string randomUuid();

}  // namespace velloray::devicesim
