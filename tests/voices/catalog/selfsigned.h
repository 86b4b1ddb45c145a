#pragma once
// A throw-away self-signed certificate for 127.0.0.1, made in memory for TLS tests.

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string>

struct SelfSignedCert {
    std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)> key{nullptr, EVP_PKEY_free};
    std::unique_ptr<X509, void (*)(X509*)> cert{nullptr, X509_free};
    std::string pem; // the certificate, for a client that chooses to trust it
};

// False when OpenSSL could not make one.
bool makeSelfSignedCert(SelfSignedCert& out);
