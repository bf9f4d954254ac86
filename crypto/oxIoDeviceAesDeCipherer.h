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

// Reads the stream of oxIoDeviceAesCipherer from its delegate and delivers the
// plain bytes. beginDelegation checks the header and the key (the decrypted
// check block must equal the plain one); endDelegation checks the MD5 when the
// stream has one and that the reader took exactly the plain data written.
class OX_OPENSSL_API oxIoDeviceAesDeCipherer : public oxIoDeviceDelegable {
public:
    // The cipher-text buffer size is clamped to 1 KiB ... 64 MiB; the plain-text buffer is 32 bytes larger.
    explicit oxIoDeviceAesDeCipherer(uint64_t bufferSize = 2097152);
    ~oxIoDeviceAesDeCipherer() override;
    oxIoDeviceAesDeCipherer(const oxIoDeviceAesDeCipherer&) = delete;
    oxIoDeviceAesDeCipherer& operator=(const oxIoDeviceAesDeCipherer&) = delete;

    bool setCredentials(const std::vector<char>& key, const std::vector<char>& iv);
    // Whether a wrong key writes the "Bad key" record.
    void setOutputErrorWhenBadKey(bool output) { mReportBadKey = output; }

    // Answers the count of bytes delivered: fewer than asked at the end of the stream.
    uint64_t readBytes(char* dst, uint64_t count) override;
    uint64_t writeBytes(const char* src, uint64_t count) override;
    bool hasError() const override;
    bool atEnd() const override;
    // Only forward skips from the current position.
    bool seekg(int64_t offset, SeekStart origin) override;
    bool seekp(int64_t offset, SeekStart origin) override;
    uint64_t tellg() override;
    uint64_t tellp() override;

    bool beginDelegation(oxIoDevice* delegate) override;
    bool endDelegation() override;
    void clearDelegation() override;

    uint64_t getBufferCapacity() const;
    uint64_t getPlainBufferCapacity() const;

private:
    uint64_t fill(char* dst, uint64_t count);
    void unsupported(const char* operation);

    std::vector<char> mKey;
    std::vector<char> mIv;
    std::unique_ptr<detail::oxFixedCapacityMemoryBuffer> mCipherText;
    std::unique_ptr<detail::oxFixedCapacityMemoryBuffer> mPlainText;
    std::unique_ptr<detail::AesContexts> mContexts;
    uint64_t mReadPos = 0;
    oxIoDevice* mDelegate = nullptr;
    bool mStreamHasMd5 = false;
    bool mError = false;
    bool mDelegating = false;
    bool mInputFinished = false;
    bool mReportBadKey = true;
};

} // namespace ox
