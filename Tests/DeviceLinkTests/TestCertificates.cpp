/*
 * Makes short-lived P-256 keys and X.509 certificates and hands them out as PEM text.
 * `makeIdentity` creates the keys, has `newCertificate` fill in and sign each certificate,
 * serializes the results and frees the OpenSSL objects, so callers own nothing but strings. Key
 * generation, certificate allocation and signing throw when they fail.
 */
#include "TestCertificates.h"

#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace velloray::devicelink::testing {
namespace {

void check(bool ok, const char* what) {
  if (!ok)
    throw std::runtime_error(what);
}

EVP_PKEY* newKey() {
  EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
  check(key != nullptr, "key generation");
  return key;
}

// Passing the subject's own name and key as issuer gives a self-signed certificate. The caller
// frees the result.
X509* newCertificate(const char* name, EVP_PKEY* key, const char* issuerName, EVP_PKEY* issuerKey,
                     const EVP_MD* digest, bool isCA, long serial) {
  X509* certificate = X509_new();
  check(certificate != nullptr, "X509_new");
  // The version field counts from zero, so 2 means X.509 v3, which extensions require.
  X509_set_version(certificate, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(certificate), serial);
  // Starting an hour in the past keeps the certificate valid if clocks differ slightly.
  X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
  X509_gmtime_adj(X509_getm_notAfter(certificate), 3600L * 24 * 365);
  X509_set_pubkey(certificate, key);
  X509_NAME* subject = X509_get_subject_name(certificate);
  X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(name), -1, -1, 0);
  X509_NAME* issuer = X509_NAME_new();
  X509_NAME_add_entry_by_txt(issuer, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(issuerName), -1, -1, 0);
  X509_set_issuer_name(certificate, issuer);
  // `X509_set_issuer_name` stored a copy, so this one is ours to free; the same goes for the
  // extension below.
  X509_NAME_free(issuer);
  if (isCA) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // The certificate is both issuer and subject of the context because the CA signs itself.
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension =
        X509V3_EXT_conf_nid(nullptr, &context, NID_basic_constraints, "critical,CA:TRUE");
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
  }
  // Signing comes last since the signature covers every field set above. Success returns the
  // signature's length, hence the test for more than zero.
  check(X509_sign(certificate, issuerKey, digest) > 0, "X509_sign");
  return certificate;
}

std::string certificatePEM(X509* certificate) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, certificate);
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio, &data);
  // `data` points into the BIO's own buffer, so the text is copied before the BIO is freed.
  std::string text(data, static_cast<std::size_t>(size));
  BIO_free(bio);
  return text;
}

std::string keyPEM(EVP_PKEY* key) {
  BIO* bio = BIO_new(BIO_s_mem());
  // No cipher is given, so the key is written unencrypted and loads without a passphrase.
  PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio, &data);
  std::string text(data, static_cast<std::size_t>(size));
  BIO_free(bio);
  return text;
}

}  // namespace

Identity makeIdentity(IdentityOptions options) {
  const EVP_MD* digest = options.digest != nullptr ? options.digest : EVP_sha256();
  Identity identity;
  EVP_PKEY* leafKey = newKey();
  if (options.withIssuer) {
    EVP_PKEY* caKey = newKey();
    X509* ca =
        newCertificate("Velloray Test CA", caKey, "Velloray Test CA", caKey, digest, true, 1);
    X509* leaf =
        newCertificate(options.leafName, leafKey, "Velloray Test CA", caKey, digest, false, 2);
    // The leaf comes first, as TLS expects a certificate chain to be ordered.
    identity.certificatePEM = certificatePEM(leaf) + certificatePEM(ca);
    X509_free(leaf);
    X509_free(ca);
    EVP_PKEY_free(caKey);
  } else {
    X509* leaf =
        newCertificate(options.leafName, leafKey, options.leafName, leafKey, digest, false, 3);
    identity.certificatePEM = certificatePEM(leaf);
    X509_free(leaf);
  }
  identity.privateKeyPEM = keyPEM(leafKey);
  EVP_PKEY_free(leafKey);
  return identity;
}

std::string commonName(X509* certificate) {
  // Zero-filled, so a subject without a common name gives an empty string; names beyond 255
  // characters are cut.
  char name[256] = {};
  X509_NAME_get_text_by_NID(X509_get_subject_name(certificate), NID_commonName, name, sizeof(name));
  return name;
}

}  // namespace velloray::devicelink::testing
