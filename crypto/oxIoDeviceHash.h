#pragma once

#include "crypto/oxDigest.h"
#include "crypto/oxOpenSSLApi.h"

#include "system/oxIoDevice.h"

#include <memory>
#include <string>
#include <vector>

namespace ox {

namespace detail {
class DigestEngine;
}

// Computes a digest, checksum or HMAC of everything written to or read
// through it, passing the bytes on unchanged. The delegate may be null for
// writing only.
class OX_OPENSSL_API oxIoDeviceHash : public oxIoDeviceDelegable {
public:
    // The key (an HMAC) is copied when both pointer and length are given.
    explicit oxIoDeviceHash(HashType type, const char* key = nullptr, uint64_t keyLength = 0);
    ~oxIoDeviceHash() override;
    oxIoDeviceHash(const oxIoDeviceHash&) = delete;
    oxIoDeviceHash& operator=(const oxIoDeviceHash&) = delete;

    uint64_t readBytes(char* dst, uint64_t count) override;
    uint64_t writeBytes(const char* src, uint64_t count) override;
    bool hasError() const override;
    bool atEnd() const override;
    bool seekg(int64_t offset, SeekStart origin) override;
    bool seekp(int64_t offset, SeekStart origin) override;
    uint64_t tellg() override;
    uint64_t tellp() override;

    bool beginDelegation(oxIoDevice* delegate) override;
    bool endDelegation() override;
    void clearDelegation() override;

    // The finished result; false while a pass runs, after an error, or (buffer form) for another size.
    [[nodiscard]] bool getHash(char* out, uint64_t size) const;
    [[nodiscard]] bool getHash(std::vector<char>& out) const;

private:
    void unsupported(const char* operation) const;

    std::string mKey;
    std::vector<char> mResult;
    HashType mType;
    oxIoDevice* mDelegate = nullptr;
    std::unique_ptr<detail::DigestEngine> mEngine;
    bool mError = false;
    bool mDelegating = false;
};

} // namespace ox
