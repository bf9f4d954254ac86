#pragma once

#include "system/oxSystemApi.h"

#include "system/oxIoDevice.h"

namespace ox {

// Counts the bytes read and written through it. Without a delegate it still
// counts writes, which measures an output without producing it.
class OX_SYSTEM_API oxIoDeviceByteCounter : public oxIoDeviceDelegable {
public:
    oxIoDeviceByteCounter();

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

    uint64_t getReadBytes() const { return mReadCount; }
    // The furthest write position reached, seeks back included.
    uint64_t getWrittenBytes() const { return mWriteEnd > mWritePos ? mWriteEnd : mWritePos; }

private:
    uint64_t mWritePos = 0;
    uint64_t mWriteEnd = 0;
    uint64_t mReadCount = 0;
    oxIoDevice* mDelegate = nullptr;
    bool mError = false;
};

} // namespace ox
