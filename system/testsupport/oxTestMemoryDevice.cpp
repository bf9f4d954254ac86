/*
 * Stores bytes in one vector reached through separate read and write positions. Reads stop at the
 * real end, while read seeks from the end count the phantom tail too. Writes count towards a
 * running total, and one cut short by the limit sets the error flag.
 */
#include "system/testsupport/oxTestMemoryDevice.h"

#include <algorithm>
#include <cstring>

namespace ox::test {

uint64_t oxTestMemoryDevice::readBytes(char* dst, uint64_t count)
{
    ++mReadCount;
    const uint64_t available = mReadPos < mBytes.size() ? mBytes.size() - mReadPos : 0;
    const uint64_t n = std::min(count, available);
    if (n)
        std::memcpy(dst, mBytes.data() + mReadPos, n);
    mReadPos += n;
    return n;
}

uint64_t oxTestMemoryDevice::writeBytes(const char* src, uint64_t count)
{
    const uint64_t allowed = mWritten < mWriteLimit ? mWriteLimit - mWritten : 0;
    const uint64_t n = std::min(count, allowed);
    // A gap left by seeking past the end is filled with zeros: with 4 bytes held, writing 2 at
    // position 10 gives 12.
    if (mWritePos + n > mBytes.size())
        mBytes.resize(mWritePos + n);
    if (n)
        std::memcpy(mBytes.data() + mWritePos, src, n);
    mWritePos += n;
    mWritten += n;
    if (n < count)
        mError = true;
    return n;
}

namespace {
bool seekTo(uint64_t& position, int64_t offset, oxIoDevice::SeekStart origin, uint64_t size)
{
    int64_t base = 0;
    if (origin == oxIoDevice::SeekFromCurrent)
        base = int64_t(position);
    else if (origin == oxIoDevice::SeekFromEnd)
        base = int64_t(size);
    const int64_t target = base + offset;
    // A refused seek leaves the position unchanged.
    if (target < 0)
        return false;
    position = uint64_t(target);
    return true;
}
} // namespace

bool oxTestMemoryDevice::seekg(int64_t offset, SeekStart origin)
{
    ++mSeekCount;
    return seekTo(mReadPos, offset, origin, mBytes.size() + mPhantomTail);
}

bool oxTestMemoryDevice::seekp(int64_t offset, SeekStart origin)
{
    return seekTo(mWritePos, offset, origin, mBytes.size());
}

} // namespace ox::test
