#pragma once

#include "crypto/AsymmetricKey.h"

#include <openssl/evp.h>
#include <openssl/param_build.h>

#include <string>

namespace ox::detail {

// What a key file must hold.
enum class PemKeyKind { RsaPkcs1Public, RsaPrivate, EcPublic, EcPrivate };

// Reads a key of that kind from a PEM file; null when the file holds none.
// An encrypted key is decrypted with the pass phrase when one is given (an
// empty one only with useEmpty), and is never prompted for.
EVP_PKEY* readPemKeyFile(BIO* file, PemKeyKind kind, const std::string& passPhrase, bool useEmpty);

// Reads the first PEM block and decodes it when its label is "PUBLIC KEY"
// (SubjectPublicKeyInfo) or, with pkcs1 true, "RSA PUBLIC KEY" (PKCS#1); null otherwise.
EVP_PKEY* readPemPublicKey(BIO* input, bool pkcs1);

// Opens and reads a key file; null with the key error and its message when that fails.
EVP_PKEY* readKeyFile(const std::string& fileName, PemKeyKind kind, const std::string& passPhrase, bool useEmpty,
                      KeyError& error, std::string& message);

// A public key of the type ("RSA", "EC") from the parameters of the builder;
// null with the key error and its message when OpenSSL refuses.
EVP_PKEY* publicKeyFromParams(const char* type, OSSL_PARAM_BLD* builder, KeyError& error, std::string& message);

} // namespace ox::detail
