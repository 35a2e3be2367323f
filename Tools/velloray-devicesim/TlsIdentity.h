// The pairing of the simulated host and devices: a root certificate authority, the host's
// certificate and key (handed to clients in the pairing record) and the device's certificate
// and key (presented by the device's TLS server).
//
// Everything is made fresh when the simulator starts and lives only in memory: no private key
// is ever written to disk, so each run hands out a new pairing record. Keys are P-256 and
// certificates are signed with SHA-256; lockdown clients accept any certificate type.
#pragma once

#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <memory>
#include <string>

#include "VellorayCore/Result.h"

namespace velloray::devicesim {

// The text of OpenSSL's error queue (emptied by reading it); "unknown TLS error" when empty.
std::string openSslErrors();

class TlsIdentity {
 public:
  // Fails with OpenSSL's text when a key or certificate cannot be made.
  static core::Result<std::shared_ptr<const TlsIdentity>, std::string> generate();

  ~TlsIdentity();
  TlsIdentity(const TlsIdentity&) = delete;
  TlsIdentity& operator=(const TlsIdentity&) = delete;

  [[nodiscard]] const std::string& rootCertificatePEM() const { return m_rootCertificatePEM; }
  [[nodiscard]] const std::string& hostCertificatePEM() const { return m_hostCertificatePEM; }
  [[nodiscard]] const std::string& hostPrivateKeyPEM() const { return m_hostPrivateKeyPEM; }
  [[nodiscard]] const std::string& deviceCertificatePEM() const { return m_deviceCertificatePEM; }

  // The device's TLS server context. It demands a client certificate and accepts only the
  // host certificate of this pairing, so a client holding any other record fails the handshake.
  [[nodiscard]] SSL_CTX* serverContext() const { return m_serverContext; }

 private:
  TlsIdentity() = default;

  std::string m_rootCertificatePEM;
  std::string m_hostCertificatePEM;
  std::string m_hostPrivateKeyPEM;
  std::string m_deviceCertificatePEM;
  X509* m_hostCertificate = nullptr;
  SSL_CTX* m_serverContext = nullptr;
};

}  // namespace velloray::devicesim
