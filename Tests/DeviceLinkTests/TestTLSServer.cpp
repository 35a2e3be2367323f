/*
 * Acts as the server end of a TLS session with OpenSSL on a descriptor the caller supplies. The
 * constructor prepares context and session, `accept()` performs the handshake, and only after that
 * do reading, writing and `presentedChain()` have a session to work on.
 */
#include "TestTLSServer.h"

#include <openssl/err.h>
#include <openssl/pem.h>

#include <csignal>
#include <stdexcept>

namespace velloray::devicelink::testing {

namespace {
// Returning 1 overrides OpenSSL's verdict on each certificate, so a chain from a CA this server
// does not know still passes.
int acceptAnything(int, X509_STORE_CTX*) { return 1; }
}  // namespace

TLSServer::TLSServer(int fd, TLSServerOptions options) {
  ::signal(SIGPIPE, SIG_IGN);  // a client that hangs up must fail a write, not end the test
  // Static, so one self-signed identity is generated per process and shared by all servers.
  static const Identity deviceIdentity = makeIdentity({nullptr, false, "Velloray Test Device"});
  m_context = SSL_CTX_new(TLS_server_method());
  // Level 0 lifts the limits that would otherwise rule out TLS 1.0 and SHA-1 signatures.
  SSL_CTX_set_security_level(m_context, 0);
  SSL_CTX_set_min_proto_version(m_context, TLS1_VERSION);
  if (options.maxVersion != 0)
    SSL_CTX_set_max_proto_version(m_context, options.maxVersion);
  // The callback cannot excuse a missing certificate: a client that presents none fails the
  // handshake.
  SSL_CTX_set_verify(m_context, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, acceptAnything);
  BIO* certificate = BIO_new_mem_buf(deviceIdentity.certificatePEM.data(), -1);
  X509* x509 = PEM_read_bio_X509(certificate, nullptr, nullptr, nullptr);
  SSL_CTX_use_certificate(m_context, x509);
  X509_free(x509);
  BIO_free(certificate);
  BIO* key = BIO_new_mem_buf(deviceIdentity.privateKeyPEM.data(), -1);
  EVP_PKEY* pkey = PEM_read_bio_PrivateKey(key, nullptr, nullptr, nullptr);
  SSL_CTX_use_PrivateKey(m_context, pkey);
  EVP_PKEY_free(pkey);
  BIO_free(key);
  m_ssl = SSL_new(m_context);
  SSL_set_fd(m_ssl, fd);
}

TLSServer::~TLSServer() {
  SSL_free(m_ssl);
  SSL_CTX_free(m_context);
}

bool TLSServer::accept() {
  const bool ok = SSL_accept(m_ssl) == 1;
  // OpenSSL's error queue belongs to the thread; leftovers could mislead a later call.
  ERR_clear_error();
  return ok;
}

std::string TLSServer::read(std::size_t count) {
  std::string out(count, '\0');
  std::size_t have = 0;
  while (have < count) {
    std::size_t got = 0;
    // One call returns at most one record's data, so the loop continues until `count` is reached
    // or the session ends.
    if (SSL_read_ex(m_ssl, out.data() + have, count - have, &got) != 1)
      break;
    have += got;
  }
  out.resize(have);
  return out;
}

void TLSServer::write(const std::string& bytes) {
  std::size_t written = 0;
  SSL_write_ex(m_ssl, bytes.data(), bytes.size(), &written);
}

std::vector<std::string> TLSServer::presentedChain() const {
  std::vector<std::string> names;
  X509* leaf = SSL_get1_peer_certificate(m_ssl);
  if (leaf == nullptr)
    return names;
  names.push_back(commonName(leaf));
  // The `get1` call returned a reference of our own; the chain below is borrowed and must not be
  // freed.
  X509_free(leaf);
  // On the server side the chain OpenSSL keeps excludes the client's own certificate.
  STACK_OF(X509)* chain = SSL_get_peer_cert_chain(m_ssl);
  for (int i = 0; chain != nullptr && i < sk_X509_num(chain); ++i) {
    names.push_back(commonName(sk_X509_value(chain, i)));
  }
  return names;
}

}  // namespace velloray::devicelink::testing
