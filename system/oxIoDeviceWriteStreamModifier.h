#pragma once

#include "system/oxSystemApi.h"

#include "system/oxIoDevice.h"

#include <vector>

namespace ox {

// Lets a device that transforms bytes while they are read be used on the
// writing side: written bytes are queued, the read modifier pulls them from
// this device, and what it delivers goes to the destination.
class OX_SYSTEM_API oxIoDeviceWriteStreamModifier : public oxIoDeviceDelegable {
public:
    static constexpr size_t kReservedQueueBytes = 5 * 1024 * 1024;
    static constexpr size_t kChunkBytes = 1024 * 1024;

    explicit oxIoDeviceWriteStreamModifier(oxIoDeviceDelegable* readModifier);

    // Called by the read modifier: hands out queued bytes.
    uint64_t readBytes(char* dst, uint64_t count) override;
    uint64_t writeBytes(const char* src, uint64_t count) override;
    bool hasError() const override;
    bool atEnd() const override;
    bool seekg(int64_t offset, SeekStart origin) override;
    bool seekp(int64_t offset, SeekStart origin) override;
    uint64_t tellg() override;
    uint64_t tellp() override;

    // Refused while a destination is attached.
    bool beginDelegation(oxIoDevice* destination) override;
    bool endDelegation() override;
    void clearDelegation() override;

private:
    void processPending();
    void compactPending();
    uint64_t pendingCount() const { return mPending.size() - mPendingHead; }

    oxIoDeviceDelegable* mReadModifier;
    oxIoDevice* mDestination = nullptr;
    std::vector<char> mPending;
    size_t mPendingHead = 0; // bytes at the front already handed out
    std::vector<char> mChunk;
    uint64_t mThreshold = 0;
    bool mNeedsBegin = true;
    bool mError = false;
    bool mEnd = false;
};

} // namespace ox
