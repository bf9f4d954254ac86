#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string>
#include <vector>

namespace ox::test {

struct PkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct X509Free {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
using TestPkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using TestCertificate = std::unique_ptr<X509, X509Free>;

// Keys made at test time: RSA of the given size, or an elliptic-curve key on
// a named curve ("P-256", "P-384", "P-521").
TestPkey makeRsaKey(int bits);
TestPkey makeEcKey(const char* curve);

enum class PemForm {
    Pkcs1Public,          // "RSA PUBLIC KEY"
    SubjectPublicKeyInfo, // "PUBLIC KEY"
    Pkcs8Private,         // "PRIVATE KEY"
    TraditionalPrivate,   // "RSA PRIVATE KEY" / "EC PRIVATE KEY"
    EncryptedPkcs8        // "ENCRYPTED PRIVATE KEY", AES-256 under the pass phrase
};
std::string toPem(EVP_PKEY* key, PemForm form, const std::string& passPhrase = std::string());

// A certificate for the key, signed by the issuer (self-signed when the issuer is null).
TestCertificate makeCertificate(EVP_PKEY* key, const char* commonName, EVP_PKEY* issuerKey, X509* issuer,
                                bool isAuthority);
std::string certificateToPem(X509* certificate);

// Affine coordinates of an elliptic-curve public key, big-endian, padded to the field size.
void ecPublicPoint(EVP_PKEY* key, std::vector<char>& x, std::vector<char>& y);

// Verifies with OpenSSL alone (no code of the crypto library): a DER signature of the message.
bool opensslVerify(EVP_PKEY* key, const EVP_MD* md, const std::vector<char>& signature, const std::string& message);

} // namespace ox::test
