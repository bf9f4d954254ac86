#pragma once

#include "crypto/oxOpenSSLApi.h"

#include "system/oxIoDevice.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace ox {

namespace detail {
class oxFixedCapacityMemoryBuffer;
struct AesContexts;
} // namespace detail

// Encrypts everything written to it with AES-CBC (PKCS#7 padding; AES-128,
// -192 or -256 by the key length) and writes a self-describing stream to its
// delegate: a little-endian header word (version 1, bit 31 when an MD5 digest
// follows the data), the 8-byte check block in plain, then the cipher text of
// the check block, the data and, optionally, the MD5 of both. Key and IV are
// never stored. One pass runs from beginDelegation to endDelegation; errors
// are sticky until the next pass.
class OX_OPENSSL_API oxIoDeviceAesCipherer : public oxIoDeviceDelegable {
public:
    static const uint32_t sVersionNumber;
    static const uint32_t sHasMd5BitMask;
    static const char sMagicString[8];
    static const uint32_t sMagicStringSize;

    // The buffer size is clamped to 1 KiB ... 64 MiB.
    explicit oxIoDeviceAesCipherer(uint64_t bufferSize = 5120);
    ~oxIoDeviceAesCipherer() override;
    oxIoDeviceAesCipherer(const oxIoDeviceAesCipherer&) = delete;
    oxIoDeviceAesCipherer& operator=(const oxIoDeviceAesCipherer&) = delete;

    // Refused (false) while a pass runs. The key must be 16, 24 or 32 bytes and
    // the IV 16 bytes; both are checked when a pass begins.
    bool setCredentials(const std::vector<char>& key, const std::vector<char>& iv);
    bool addMd5(bool add);

    uint64_t readBytes(char* dst, uint64_t count) override;
    uint64_t writeBytes(const char* src, uint64_t count) override;
    bool hasError() const override;
    bool atEnd() const override { return true; }
    bool seekg(int64_t offset, SeekStart origin) override;
    bool seekp(int64_t offset, SeekStart origin) override;
    uint64_t tellg() override;
    uint64_t tellp() override;

    bool beginDelegation(oxIoDevice* delegate) override;
    bool endDelegation() override;
    void clearDelegation() override;

    uint64_t getBufferCapacity() const;

private:
    void encryptAndWrite(const char* data, uint64_t count);
    void writeToDelegate(const char* data, uint64_t count);
    void unsupported(const char* operation);

    std::vector<char> mKey;
    std::vector<char> mIv;
    std::unique_ptr<detail::oxFixedCapacityMemoryBuffer> mBuffer;
    std::unique_ptr<detail::AesContexts> mContexts;
    oxIoDevice* mDelegate = nullptr;
    bool mAddMd5 = true;
    bool mError = false;
    bool mDelegating = false;
};

} // namespace ox
