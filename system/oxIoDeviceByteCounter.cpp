/*
 * Counts traffic on its way to an optional delegate, keeping a read total and a write position
 * that seekp can move. The furthest position is folded into mWriteEnd only before a seek and at
 * endDelegation; in between, the larger of the two is the true end. beginDelegation zeroes the
 * counts and endDelegation leaves them, so they can be read afterwards.
 */
#include "system/oxIoDeviceByteCounter.h"

#include "system/detail/oxIoDeviceLog.h"

namespace ox {

oxIoDeviceByteCounter::oxIoDeviceByteCounter() : oxIoDeviceDelegable(DelegableReadWrite, DelegableTypeByteCounter)
{}

uint64_t oxIoDeviceByteCounter::writeBytes(const char* src, uint64_t count)
{
    // The requested count, whatever the delegate accepts: a short write shows
    // in the delegate's error state.
    mWritePos += count;
    return mDelegate ? mDelegate->writeBytes(src, count) : count;
}

uint64_t oxIoDeviceByteCounter::readBytes(char* dst, uint64_t count)
{
    // Unlike a write, a read needs a delegate, as there is nothing else to take bytes from.
    if (!mDelegate) {
        mError = true;
        return 0;
    }
    const uint64_t got = mDelegate->readBytes(dst, count);
    // Only delivered bytes count, so a short read adds less than was requested.
    mReadCount += got;
    return got;
}

uint64_t oxIoDeviceByteCounter::tellg()
{
    return mReadCount;
}

uint64_t oxIoDeviceByteCounter::tellp()
{
    return mWritePos;
}

bool oxIoDeviceByteCounter::seekp(int64_t offset, SeekStart origin)
{
    // The end must be recorded before the position moves: after 100 bytes and a seek to 40,
    // mWriteEnd keeps the 100.
    if (mWritePos > mWriteEnd)
        mWriteEnd = mWritePos;

    // The unsigned sum wraps, so a negative offset subtracts: base 10 with offset -4 gives 6, and
    // with -20 gives -10, which is clamped to 0.
    auto clampedFrom = [offset](uint64_t base) -> uint64_t {
        const int64_t target = static_cast<int64_t>(base + static_cast<uint64_t>(offset));
        return target <= 0 ? 0 : static_cast<uint64_t>(target);
    };
    switch (origin) {
    case SeekFromBeginning: mWritePos = static_cast<uint64_t>(offset); break;
    case SeekFromCurrent: mWritePos = clampedFrom(mWritePos); break;
    case SeekFromEnd: mWritePos = clampedFrom(mWriteEnd); break;
    default: break;
    }

    if (hasError())
        return false;
    return mDelegate ? mDelegate->seekp(offset, origin) : true;
}

bool oxIoDeviceByteCounter::seekg(int64_t, SeekStart)
{
    mError = true;
    impl::logIoDeviceCritical("oxIoDeviceByteCounter seekg is not supported");
    return false;
}

bool oxIoDeviceByteCounter::atEnd() const
{
    return mDelegate ? mDelegate->atEnd() : true;
}

bool oxIoDeviceByteCounter::hasError() const
{
    return mError || (mDelegate && mDelegate->hasError());
}

bool oxIoDeviceByteCounter::beginDelegation(oxIoDevice* delegate)
{
    clearDelegation();
    mDelegate = delegate;
    mReadCount = 0;
    mWritePos = 0;
    mWriteEnd = 0;
    mError = false;
    return true;
}

bool oxIoDeviceByteCounter::endDelegation()
{
    if (mWritePos > mWriteEnd)
        mWriteEnd = mWritePos;
    mDelegate = nullptr;
    return !hasError();
}

void oxIoDeviceByteCounter::clearDelegation()
{
    mDelegate = nullptr;
}

} // namespace ox
