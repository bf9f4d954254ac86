#include "system/testsupport/oxTestDelegatingDevice.h"

namespace ox::test {

bool oxTestDelegatingDevice::beginDelegation(oxIoDevice* delegate)
{
    if (!delegate)
        return false;
    mDelegate = delegate;
    return true;
}

bool oxTestDelegatingDevice::endDelegation()
{
    ++mEndCount;
    const bool ok = mDelegate && mDelegate->good();
    mDelegate = nullptr;
    return ok;
}

uint64_t oxTestDelegatingDevice::readBytes(char* dst, uint64_t count)
{
    if (!mDelegate)
        return 0;
    const uint64_t n = mDelegate->readBytes(dst, count);
    mBytesRead += n;
    return n;
}

uint64_t oxTestDelegatingDevice::writeBytes(const char* src, uint64_t count)
{
    if (!mDelegate)
        return 0;
    const uint64_t n = mDelegate->writeBytes(src, count);
    mBytesWritten += n;
    return n;
}

bool oxTestDelegatingDevice::seekg(int64_t offset, SeekStart origin)
{
    return mDelegate && mDelegate->seekg(offset, origin);
}

bool oxTestDelegatingDevice::seekp(int64_t offset, SeekStart origin)
{
    return mDelegate && mDelegate->seekp(offset, origin);
}

} // namespace ox::test
