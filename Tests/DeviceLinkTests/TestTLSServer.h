// The device's side of a TLS session, on a plain descriptor in a thread of the test: OpenSSL as
// a server that asks for the client's certificate and accepts whatever is presented.
#pragma once

#include <openssl/ssl.h>

#include <string>
#include <vector>

#include "TestCertificates.h"

namespace velloray::devicelink::testing {

struct TLSServerOptions {
  int maxVersion = 0;  // 0: OpenSSL's highest
};

class TLSServer {
 public:
  // Takes the descriptor for the session (does not close it).
  TLSServer(int fd, TLSServerOptions options = {});
  TLSServer(const TLSServer&) = delete;
  TLSServer& operator=(const TLSServer&) = delete;
  ~TLSServer();

  // Runs the server handshake; false when it failed.
  bool accept();
  std::string read(std::size_t count);  // exactly count bytes, or fewer when the session ends
  void write(const std::string& bytes);

  // Common names of what the client presented: its certificate, then the rest of its chain.
  std::vector<std::string> presentedChain() const;
  int version() const { return SSL_version(m_ssl); }

 private:
  SSL_CTX* m_context = nullptr;
  SSL* m_ssl = nullptr;
};

}  // namespace velloray::devicelink::testing
