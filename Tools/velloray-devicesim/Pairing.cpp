/*
 * Builds the pairing record from the host's identifiers and the TLS identity's PEM texts, and
 * makes the random identifiers that lockdown sessions use.
 */
#include "velloray-devicesim/Pairing.h"

#include <openssl/rand.h>

#include <cstdio>
#include <cstdlib>

namespace velloray::devicesim {

using core::PlistValue;

namespace {

PlistValue pemData(const std::string& pem) {
  return PlistValue(PlistValue::Data(pem.begin(), pem.end()));
}

}  // namespace

// `tls` is dereferenced without a check, so it must be set before this is called.
PlistValue Pairing::record() const {
  return PlistValue::dictionary({
      {"HostID", hostID},
      {"SystemBUID", systemBUID},
      {"HostCertificate", pemData(tls->hostCertificatePEM())},
      {"HostPrivateKey", pemData(tls->hostPrivateKeyPEM())},
      {"DeviceCertificate", pemData(tls->deviceCertificatePEM())},
      {"RootCertificate", pemData(tls->rootCertificatePEM())},
  });
}

std::string randomUuid() {
  unsigned char bytes[16];
  if (RAND_bytes(bytes, sizeof bytes) != 1) {
    // Uniqueness within one run is all that is needed.
    for (unsigned char& byte : bytes) {
      byte = static_cast<unsigned char>(std::rand());
    }
  }
  // The high nibble of byte 6 becomes the version, 4 (0xAB turns into 0x4B), and the top two bits
  // of byte 8 become the variant, binary 10 (0xFF turns into 0xBF).
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
  // 32 hex digits, 4 hyphens and the terminating null.
  char text[37];
  std::snprintf(text, sizeof text,
                "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", bytes[0],
                bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8],
                bytes[9], bytes[10], bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
  return text;
}

}  // namespace velloray::devicesim
