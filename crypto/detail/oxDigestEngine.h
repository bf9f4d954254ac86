#pragma once

#include "crypto/oxDigest.h"

#include "crypto/detail/oxOpenSSLHandles.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace ox::detail {

// Start, feed any number of runs, finish: the digest, checksum or HMAC of
// everything fed. Shared by the hash functions and the hash device.
class DigestEngine {
public:
    // With a non-empty key the engine computes an HMAC (SHA-1 to SHA-512 only).
    DigestEngine(HashType type, const std::string& key);
    DigestEngine(const DigestEngine&) = delete;
    DigestEngine& operator=(const DigestEngine&) = delete;

    bool inError() const { return mError; }
    void feed(const char* data, size_t length);
    // Writes GetDigestLength(type) bytes into out; false (out emptied) on failure.
    bool finish(std::vector<char>& out);

private:
    HashType mType;
    bool mHmac;
    bool mError = false;
    uint32_t mRunning = 0;
    MdCtxPtr mDigest;
    MacCtxPtr mMac;
};

// OpenSSL's digest of types Md5 to Sha512; null for the others.
const EVP_MD* digestOf(HashType type);

// The permutation of the Pearson hash.
const std::array<uint8_t, 256>& pearsonTable();
// CRC-32C register steps, without any inversion.
uint32_t crc32cHardware(uint32_t crc, const unsigned char* data, size_t length);
uint32_t crc32cSoftware(uint32_t crc, const unsigned char* data, size_t length);

} // namespace ox::detail
