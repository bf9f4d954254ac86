#pragma once

#include "crypto/AsymmetricKey.h"

#include <string>
#include <vector>

namespace ox {

// An RSA key, or from PEM text any private key OpenSSL reads.
class OX_OPENSSL_API RSAKey : public AsymmetricKey {
public:
    // PEM text: with Public a SubjectPublicKeyInfo key ("PUBLIC KEY"),
    // otherwise a private key in PKCS#8 or traditional form, unencrypted.
    RSAKey(const std::string& pemText, const std::string& keyId, Secrecy secrecy);
    // A PEM file: with Public a PKCS#1 public key ("RSA PUBLIC KEY"), otherwise
    // an RSA private key, encrypted or not. An empty pass phrase counts as none
    // unless useEmptyPassPhrase; an encrypted key is never prompted for.
    RSAKey(Secrecy secrecy, const std::string& fileName, const std::string& passPhrase, bool useEmptyPassPhrase);
    // A public key from its modulus and public exponent, big-endian unsigned.
    RSAKey(const std::vector<char>& modulus, const std::vector<char>& exponent);
    RSAKey(const RSAKey& other);
    RSAKey(RSAKey&& other) noexcept;
    ~RSAKey() override;

    const RSAKey& operator=(RSAKey other);
};

} // namespace ox
