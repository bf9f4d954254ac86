/*
 * Lets a modifier that works on reads transform a stream that is being written. Written bytes
 * queue in mPending; processPending then reads from the modifier, whose delegate is this object,
 * so its reads come back into readBytes and drain the queue, and the result goes to mDestination.
 * Work waits until the queue reaches mThreshold. endDelegation must close each use, because it
 * lowers the threshold to 0 and pushes out the rest.
 */
#include "system/oxIoDeviceWriteStreamModifier.h"

#include "system/detail/oxIoDeviceLog.h"

#include <algorithm>
#include <cstring>

namespace ox {

oxIoDeviceWriteStreamModifier::oxIoDeviceWriteStreamModifier(oxIoDeviceDelegable* readModifier)
    : oxIoDeviceDelegable(DelegableWrite, DelegableTypeWriteStreamModifier),
      mReadModifier(readModifier),
      mChunk(kChunkBytes, 0)
{
    mPending.reserve(kReservedQueueBytes);
}

bool oxIoDeviceWriteStreamModifier::beginDelegation(oxIoDevice* destination)
{
    // A use that is still open is refused, not replaced: endDelegation or clearDelegation has to
    // detach its destination first.
    if (mDestination)
        return false;
    clearDelegation();
    // Bytes left over from an abandoned use must not reach the new destination.
    mPending.clear();
    mPendingHead = 0;
    // The read modifier is begun later, in processPending, once the threshold is reached, so a
    // begin that already reads from here finds bytes queued.
    mNeedsBegin = true;
    mError = false;
    mDestination = destination;
    mEnd = false;
    // With a chunk of 1000 bytes this gives 2100, so a request for up to two chunks made at the
    // threshold is served in full.
    mThreshold = static_cast<uint64_t>(static_cast<double>(mChunk.size()) * 2.1);
    return true;
}

uint64_t oxIoDeviceWriteStreamModifier::writeBytes(const char* src, uint64_t count)
{
    if (count > 0) {
        // Consumed bytes go before new ones are added, so the queue does not keep growing over a
        // long stream.
        compactPending();
        mPending.insert(mPending.end(), src, src + count);
    }
    processPending();
    return hasError() ? 0 : count;
}

void oxIoDeviceWriteStreamModifier::processPending()
{
    // After a failure the read modifier is not usable: bytes only queue up.
    if (mError)
        return;
    // With threshold 0 the test always holds, so the loop ends only on an empty read or an error,
    // and even an empty stream gets its read modifier begun.
    while (pendingCount() >= mThreshold) {
        if (mNeedsBegin) {
            mNeedsBegin = false;
            // The loop test runs again after a begin, which may have taken enough bytes to bring
            // the queue below the threshold.
            if (mReadModifier->beginDelegation(this))
                continue;
            impl::logIoDeviceCritical("Fail to begin delegation of read modifier");
            mError = true;
            return;
        }
        const uint64_t got = mReadModifier->readBytes(mChunk.data(), mChunk.size());
        if (got == 0)
            return;
        if (!mDestination || mDestination->writeBytes(mChunk.data(), got) != got) {
            mError = true;
            return;
        }
    }
}

uint64_t oxIoDeviceWriteStreamModifier::readBytes(char* dst, uint64_t count)
{
    uint64_t given = std::min<uint64_t>(count, pendingCount());
    if (given == 0)
        return 0;
    // Below the threshold a read gets a single byte, since 0 is kept for an empty queue: with
    // threshold 2100 and 1500 bytes queued, a request for 1000 gets 1.
    if (pendingCount() < mThreshold)
        given = 1;
    std::memcpy(dst, mPending.data() + mPendingHead, given);
    mPendingHead += given;
    if (mPendingHead == mPending.size()) {
        mPending.clear();
        mPendingHead = 0;
    }
    return given;
}

void oxIoDeviceWriteStreamModifier::compactPending()
{
    // Consumed bytes are dropped lazily, so handing out one byte at a time
    // does not move the whole queue each time.
    if (mPendingHead == 0)
        return;
    mPending.erase(mPending.begin(), mPending.begin() + static_cast<std::ptrdiff_t>(mPendingHead));
    mPendingHead = 0;
}

bool oxIoDeviceWriteStreamModifier::endDelegation()
{
    // Threshold 0: every queued byte goes through, and the read modifier
    // finally meets an empty read.
    mThreshold = 0;
    processPending();
    // Ended while mDestination is still attached, and also after an earlier failure, so the
    // modifier gets its end call either way.
    if (!mReadModifier->endDelegation()) {
        impl::logIoDeviceCritical("Fail to end delegation of read modifier");
        mError = true;
    }
    clearDelegation();
    return !mError;
}

void oxIoDeviceWriteStreamModifier::clearDelegation()
{
    // Queued bytes stay behind here; the next beginDelegation drops them.
    mDestination = nullptr;
}

bool oxIoDeviceWriteStreamModifier::hasError() const
{
    return mError || (mDestination && mDestination->hasError());
}

bool oxIoDeviceWriteStreamModifier::atEnd() const
{
    return mEnd;
}

bool oxIoDeviceWriteStreamModifier::seekg(int64_t, SeekStart)
{
    impl::logIoDeviceCritical("oxIoDeviceWriteStreamModifier::seekg not implemented");
    return false;
}

bool oxIoDeviceWriteStreamModifier::seekp(int64_t, SeekStart)
{
    impl::logIoDeviceCritical("oxIoDeviceWriteStreamModifier::seekp not implemented");
    return false;
}

uint64_t oxIoDeviceWriteStreamModifier::tellg()
{
    impl::logIoDeviceCritical("oxIoDeviceWriteStreamModifier::tellg not implemented");
    return 0;
}

uint64_t oxIoDeviceWriteStreamModifier::tellp()
{
    impl::logIoDeviceCritical("oxIoDeviceWriteStreamModifier::tellp not implemented");
    return 0;
}

} // namespace ox
