#pragma once

#include "system/oxIoDevice.h"

#include <cstdint>

namespace ox::test {

// A delegating device that passes every byte straight through to its delegate
// and counts what it saw; a chain element that changes nothing.
class oxTestDelegatingDevice : public oxIoDeviceDelegable {
public:
    explicit oxTestDelegatingDevice(int flags = DelegableReadWrite, int type = 0x7F01)
        : oxIoDeviceDelegable(flags, type)
    {}

    bool beginDelegation(oxIoDevice* delegate) override;
    bool endDelegation() override;
    void clearDelegation() override { mDelegate = nullptr; }

    uint64_t readBytes(char* dst, uint64_t count) override;
    uint64_t writeBytes(const char* src, uint64_t count) override;
    bool hasError() const override { return !mDelegate || mDelegate->hasError(); }
    bool atEnd() const override { return !mDelegate || mDelegate->atEnd(); }
    bool seekg(int64_t offset, SeekStart origin) override;
    bool seekp(int64_t offset, SeekStart origin) override;
    uint64_t tellg() override { return mDelegate ? mDelegate->tellg() : 0; }
    uint64_t tellp() override { return mDelegate ? mDelegate->tellp() : 0; }

    uint64_t bytesRead() const { return mBytesRead; }
    uint64_t bytesWritten() const { return mBytesWritten; }
    int endCount() const { return mEndCount; }

private:
    oxIoDevice* mDelegate = nullptr;
    uint64_t mBytesRead = 0;
    uint64_t mBytesWritten = 0;
    int mEndCount = 0;
};

} // namespace ox::test
