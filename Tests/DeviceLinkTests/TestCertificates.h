// Certificates made on the spot for TLS tests: a host identity as a pairing record holds it
// (leaf + issuing CA in one PEM text, the leaf's private key), and a device identity.
#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <string>

namespace velloray::devicelink::testing {

struct Identity {
  std::string certificatePEM;  // leaf first, then its issuer
  std::string privateKeyPEM;
};

struct IdentityOptions {
  const EVP_MD* digest = nullptr;  // nullptr: SHA-256
  bool withIssuer = true;          // false: a self-signed leaf alone
  const char* leafName = "Velloray Test Host";
};

Identity makeIdentity(IdentityOptions options = {});

// The subject common name of a certificate.
std::string commonName(X509* certificate);

}  // namespace velloray::devicelink::testing
