/*
 * Carries characters between a standard stream and a device through one 256-byte array, which the
 * put area and the get area share. Written characters gather there until overflow, sync or the
 * destructor has flushBuffer pass them to the device in one call. For reading, underflow refills
 * the array from the device and keeps up to four characters already read.
 */
#include "drivers/gltf/detail/oxstreambuf.h"

#include "system/oxIoDevice.h"

#include <cstring>

namespace ox {

oxstreambuf::oxstreambuf(oxIoDevice* device) : mDevice(device)
{
    // The last byte is kept for the character that overflows.
    setp(mBuffer, mBuffer + kSize - 1);
    // The three pointers are equal, so the get area is empty and the first read calls underflow.
    setg(mBuffer + kPutBack, mBuffer + kPutBack, mBuffer + kPutBack);
}

oxstreambuf::~oxstreambuf()
{
    if (pptr() > pbase())
        (void)flushBuffer();
}

int oxstreambuf::flushBuffer()
{
    const int count = int(pptr() - pbase());
    if (mDevice->writeBytes(pbase(), uint64_t(count)) != uint64_t(count))
        return -1;
    pbump(-count);
    return count;
}

oxstreambuf::int_type oxstreambuf::overflow(int_type c)
{
    if (!mDevice)
        return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
    }
    if (flushBuffer() < 0)
        return traits_type::eof();
    return traits_type::eq_int_type(c, traits_type::eof()) ? traits_type::not_eof(c) : c;
}

int oxstreambuf::sync()
{
    if (!mDevice)
        return pptr() > pbase() ? -1 : 0;
    if (pptr() > pbase() && flushBuffer() < 0)
        return -1;
    return 0;
}

oxstreambuf::int_type oxstreambuf::underflow()
{
    if (gptr() < egptr())
        return traits_type::to_int_type(*gptr());
    if (!mDevice)
        return traits_type::eof();
    int putBack = int(gptr() - eback());
    if (putBack > kPutBack)
        putBack = kPutBack;
    // After a full read of 252 characters the last four move to the front, so that unget works
    // across the refill.
    std::memmove(mBuffer + (kPutBack - putBack), gptr() - putBack, size_t(putBack));
    const uint64_t read = mDevice->readBytes(mBuffer + kPutBack, kSize - kPutBack);
    if (read == 0)
        return traits_type::eof();
    setg(mBuffer + (kPutBack - putBack), mBuffer + kPutBack, mBuffer + kPutBack + read);
    return traits_type::to_int_type(*gptr());
}

} // namespace ox
