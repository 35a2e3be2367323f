/*
 * Builds one throwaway set of TLS credentials with OpenSSL and a server context that admits a
 * single client certificate. generate() makes three keys, has issue() create a self-signed root
 * and then two leaves signed by it, turns the results into PEM text and finally configures the
 * context. The host certificate is shared: the identity owns it, while the context carries a
 * borrowed pointer that acceptOnlyTheHost() reads in each handshake. The identity must therefore
 * outlive handshakes on its context. Failures come back as the text drained from OpenSSL's error
 * queue.
 */
#include "velloray-devicesim/TlsIdentity.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

namespace velloray::devicesim {
namespace {

using core::fail;

// These deleters let unique_ptr own OpenSSL objects, so the many early returns below release
// whatever was made so far.
struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertFree {
  void operator()(X509* cert) const { X509_free(cert); }
};
struct BioFree {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyFree>;
using CertPtr = std::unique_ptr<X509, CertFree>;
using BioPtr = std::unique_ptr<BIO, BioFree>;

// 315,360,000 seconds: ten years of 365 days, so leap days make it end slightly before the tenth
// calendar anniversary.
constexpr long kTenYearsSeconds = 10L * 365 * 24 * 60 * 60;

KeyPtr makeKey() { return KeyPtr(EVP_EC_gen("P-256")); }

// Builds the extension from OpenSSL's textual syntax, such as "critical,CA:TRUE", and appends it
// (-1 means at the end). The context names both certificates because values like "hash" are
// computed from the subject.
bool addExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  if (extension == nullptr) {
    return false;
  }
  // X509_add_ext stores a copy, so the local extension is freed whether or not adding succeeded.
  const bool added = X509_add_ext(cert, extension, -1) == 1;
  X509_EXTENSION_free(extension);
  return added;
}

// Issues a certificate for `key`, signed by `issuerKey`; self-signed when `issuer` is null.
CertPtr issue(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey,
              bool authority) {
  CertPtr cert(X509_new());
  // The version field counts from zero: 2 means X.509 v3, which extensions require.
  if (!cert || X509_set_version(cert.get(), 2) != 1) {
    return nullptr;
  }
  unsigned char serial[8];
  if (RAND_bytes(serial, sizeof serial) != 1) {
    return nullptr;
  }
  serial[0] &= 0x7F;  // a positive serial number
  // The bytes are read as big-endian, so serial[0] holds the top bit, and clearing it leaves 63
  // random bits.
  BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
  const bool serialSet =
      number != nullptr && BN_to_ASN1_INTEGER(number, X509_get_serialNumber(cert.get()));
  BN_free(number);
  if (!serialSet) {
    return nullptr;
  }
  // Starting an hour in the past lets a client whose clock runs a little behind still find the
  // certificate valid.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -60 * 60);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), kTenYearsSeconds);
  // This points into the certificate itself, so adding the entry edits the subject in place. It
  // has to be filled before the issuer is set, because a self-signed certificate copies its issuer
  // from this name.
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
  X509_set_issuer_name(cert.get(), issuer != nullptr ? X509_get_subject_name(issuer) : name);
  if (X509_set_pubkey(cert.get(), key) != 1) {
    return nullptr;
  }
  X509* signer = issuer != nullptr ? issuer : cert.get();
  // The public key must already be set here, since the "hash" identifier is derived from it.
  if (!addExtension(cert.get(), signer, NID_basic_constraints,
                    authority ? "critical,CA:TRUE" : "critical,CA:FALSE") ||
      !addExtension(cert.get(), signer, NID_subject_key_identifier, "hash")) {
    return nullptr;
  }
  // Signing comes last because the signature covers all the fields and extensions set above.
  // X509_sign returns the signature's size, so zero is the failure value.
  if (X509_sign(cert.get(), issuerKey, EVP_sha256()) == 0) {
    return nullptr;
  }
  return cert;
}

// The pointer refers to the BIO's own buffer, so the text is copied out before the caller's BioPtr
// frees it.
std::string bioText(BIO* bio) {
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio, &data);
  return size > 0 ? std::string(data, static_cast<std::size_t>(size)) : std::string();
}

std::string certificatePEM(X509* cert) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  if (!bio || PEM_write_bio_X509(bio.get(), cert) != 1) {
    return {};
  }
  return bioText(bio.get());
}

// The null cipher and passphrase arguments produce an unencrypted PEM key.
std::string privateKeyPEM(EVP_PKEY* key) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  if (!bio ||
      PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1) {
    return {};
  }
  return bioText(bio.get());
}

// Only the leaf matters: the device knows its host by the exact certificate it paired with,
// not by any chain of trust.
int acceptOnlyTheHost(int /*preverified*/, X509_STORE_CTX* store) {
  // OpenSSL calls this for certificates along the chain; depth 0 is the client's own. Returning 1
  // for the others overrides their errors.
  if (X509_STORE_CTX_get_error_depth(store) != 0) {
    return 1;
  }
  auto* ssl =
      static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
  const auto* expected = static_cast<X509*>(SSL_CTX_get_app_data(SSL_get_SSL_CTX(ssl)));
  X509* presented = X509_STORE_CTX_get_current_cert(store);
  if (expected == nullptr || presented == nullptr || X509_cmp(presented, expected) != 0) {
    X509_STORE_CTX_set_error(store, X509_V_ERR_CERT_REJECTED);
    return 0;
  }
  // Clears any earlier chain error, such as an unknown issuer, so that an exact match alone
  // decides the outcome.
  X509_STORE_CTX_set_error(store, X509_V_OK);
  return 1;
}

}  // namespace

// Joins the queued errors oldest first, as in "first; second". OpenSSL keeps one queue per thread,
// so call this on the thread where the failure happened.
std::string openSslErrors() {
  std::string text;
  while (const unsigned long code = ERR_get_error()) {
    char buffer[256];
    ERR_error_string_n(code, buffer, sizeof buffer);
    if (!text.empty()) {
      text += "; ";
    }
    text += buffer;
  }
  return text.empty() ? "unknown TLS error" : text;
}

TlsIdentity::~TlsIdentity() {
  SSL_CTX_free(m_serverContext);
  X509_free(m_hostCertificate);
}

core::Result<std::shared_ptr<const TlsIdentity>, std::string> TlsIdentity::generate() {
  KeyPtr rootKey = makeKey();
  KeyPtr hostKey = makeKey();
  KeyPtr deviceKey = makeKey();
  if (!rootKey || !hostKey || !deviceKey) {
    return fail(openSslErrors());
  }
  CertPtr root = issue(rootKey.get(), "Velloray Simulated Root", nullptr, rootKey.get(), true);
  if (!root) {
    return fail(openSslErrors());
  }
  CertPtr host = issue(hostKey.get(), "Velloray Simulated Host", root.get(), rootKey.get(), false);
  CertPtr device =
      issue(deviceKey.get(), "Velloray Simulated Device", root.get(), rootKey.get(), false);
  if (!host || !device) {
    return fail(openSslErrors());
  }

  // The constructor is private, which rules out make_shared.
  std::shared_ptr<TlsIdentity> identity(new TlsIdentity());
  identity->m_rootCertificatePEM = certificatePEM(root.get());
  identity->m_hostCertificatePEM = certificatePEM(host.get());
  identity->m_hostPrivateKeyPEM = privateKeyPEM(hostKey.get());
  identity->m_deviceCertificatePEM = certificatePEM(device.get());
  if (identity->m_rootCertificatePEM.empty() || identity->m_hostCertificatePEM.empty() ||
      identity->m_hostPrivateKeyPEM.empty() || identity->m_deviceCertificatePEM.empty()) {
    return fail(openSslErrors());
  }

  SSL_CTX* context = SSL_CTX_new(TLS_server_method());
  if (context == nullptr) {
    return fail(openSslErrors());
  }
  // Both raw pointers are handed to the identity before further steps can fail, so its destructor
  // frees them on the early return below.
  identity->m_serverContext = context;
  identity->m_hostCertificate = host.release();
  // Clients speak what devices speak: old protocol versions and old certificates may appear.
  SSL_CTX_set_security_level(context, 0);
  SSL_CTX_set_min_proto_version(context, TLS1_VERSION);
  if (SSL_CTX_use_certificate(context, device.get()) != 1 ||
      SSL_CTX_use_PrivateKey(context, deviceKey.get()) != 1 ||
      SSL_CTX_check_private_key(context) != 1) {
    return fail(openSslErrors());
  }
  SSL_CTX_set_app_data(context, identity->m_hostCertificate);
  SSL_CTX_set_verify(context, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, acceptOnlyTheHost);
  // Each connection makes one handshake; resumption would only hide handshake costs.
  SSL_CTX_set_session_cache_mode(context, SSL_SESS_CACHE_OFF);
  // The cache mode does not stop TLS 1.3 session tickets, which a server sends after the
  // handshake.
  SSL_CTX_set_num_tickets(context, 0);
  return std::shared_ptr<const TlsIdentity>(std::move(identity));
}

}  // namespace velloray::devicesim
