#pragma once

#include "crypto/oxOpenSSLApi.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ox {

class AsymmetricKey;

// Digests and checksums. Values above Pearson8 behave like NoHash.
enum HashType : int32_t {
    NoHash = 0,
    Md5 = 1,
    Sha1 = 2,
    Sha256 = 3,
    Sha384 = 4,
    Sha512 = 5,
    // CRC-32 as zlib computes it, least significant byte first.
    Crc32 = 6,
    // The CRC-32C register started at 0 and never inverted, least significant byte first.
    Crc32c = 7,
    // One byte: value = T[value ^ byte] over a fixed permutation T.
    Pearson8 = 8
};

// Outcome of signing and verifying.
enum class SignatureError : int32_t {
    NoError = 0,
    UnknownError = 1,
    InvalidKey = 2,
    UnsupportedHashType = 3,
    InitError = 4,
    ComputeError = 5
};

// Result length in bytes; 0 for NoHash and unknown types.
OX_OPENSSL_API size_t GetDigestLength(HashType type);

// The digest of the data (an empty input gives the digest of nothing); false
// with out empty for a type that is refused.
[[nodiscard]] OX_OPENSSL_API bool ComputeHash(const char* data, size_t length, HashType type, std::vector<char>& out);
[[nodiscard]] OX_OPENSSL_API bool ComputeHash(const std::string& data, HashType type, std::vector<char>& out);

// HMAC with SHA-1 to SHA-512. A null or empty key gives false and leaves out untouched.
[[nodiscard]] OX_OPENSSL_API bool ComputeHmac(HashType type, const char* key, size_t keyLength, const char* data,
                                              size_t dataLength, std::vector<char>& out);

// Hashes the message with SHA-256, -384 or -512 and signs it: RSASSA-PKCS1-v1_5
// for RSA keys, DER-encoded ECDSA for elliptic-curve keys.
[[nodiscard]] OX_OPENSSL_API bool SignDigestAsymmetric(std::vector<char>& signature, const char* data, size_t length,
                                                       AsymmetricKey& key, HashType type, SignatureError* error);
// False with outcome NoError means verification ran and the signature does not match.
[[nodiscard]] OX_OPENSSL_API bool VerifyDigestAsymmetric(const char* signature, size_t signatureLength,
                                                         const char* data, size_t dataLength, AsymmetricKey& key,
                                                         HashType type, SignatureError* error);

} // namespace ox
