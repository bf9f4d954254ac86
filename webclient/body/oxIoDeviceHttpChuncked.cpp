/*
 * Bytes written here collect in a buffer and go to the target as framed chunks once more data
 * arrives than the buffer has room for. A delegation has to be opened with beginDelegation before
 * writing and closed with endDelegation, which flushes the rest and sends the terminating chunk.
 * Errors stick in one flag until the next successful begin, and they suppress that terminator.
 */
#include "webclient/body/oxIoDeviceHttpChuncked.h"

#include "system/oxLog.h"

#include <charconv>

namespace ox::http {

oxIoDeviceHttpChuncked::oxIoDeviceHttpChuncked(uint32_t maxChunkSize)
    : oxIoDeviceDelegable(DelegableWrite, DelegableTypeHttpChunked), mMaxChunkSize(1)
{
    setMaxChunkSize(maxChunkSize);
}

oxIoDeviceHttpChuncked::~oxIoDeviceHttpChuncked() = default;

void oxIoDeviceHttpChuncked::setMaxChunkSize(uint32_t size)
{
    // With 0 no byte could ever be placed in a chunk and writeBytes would never advance.
    mMaxChunkSize = size == 0 ? 1 : size;
    mBuffer.reserve(mMaxChunkSize);
}

void oxIoDeviceHttpChuncked::notImplemented(const char* operation, bool setsError) const
{
    oxLogObject(oxLogType::CRITICAL, nullptr, oxLog::msInstance, nullptr)
        << "oxIoDeviceHttpChuncked::" << operation << " not implemented";
    if (setsError)
        mError = true;
}

uint64_t oxIoDeviceHttpChuncked::readBytes(char*, uint64_t)
{
    notImplemented("readBytes", true);
    return 0;
}

bool oxIoDeviceHttpChuncked::seekg(int64_t, SeekStart)
{
    notImplemented("seekg", true);
    return false;
}

bool oxIoDeviceHttpChuncked::seekp(int64_t, SeekStart)
{
    notImplemented("seekp", true);
    return false;
}

uint64_t oxIoDeviceHttpChuncked::tellg()
{
    notImplemented("tellg", true);
    return 0;
}

uint64_t oxIoDeviceHttpChuncked::tellp()
{
    notImplemented("tellp", true);
    return 0;
}

bool oxIoDeviceHttpChuncked::atEnd() const
{
    // Sets no error, so merely asking does not spoil a body being written.
    notImplemented("atEnd", false);
    return true;
}

bool oxIoDeviceHttpChuncked::hasError() const
{
    return mError || (mTarget && mTarget->hasError());
}

bool oxIoDeviceHttpChuncked::beginDelegation(oxIoDevice* target)
{
    // A second begin is refused, and it also marks the running delegation as failed, so that one
    // will end without its last chunk.
    if (mTarget) {
        mError = true;
        return false;
    }
    mBuffer.clear();
    mError = false;
    mTarget = target;
    return true;
}

void oxIoDeviceHttpChuncked::clearDelegation()
{
    mBuffer.clear();
    mTarget = nullptr;
}

void oxIoDeviceHttpChuncked::writeChunk(const char* data, uint64_t count)
{
    const uint64_t total = mBuffer.size() + count;
    // A chunk of size zero would tell the receiver that the body is over.
    if (total == 0)
        return;
    // Room for the 16 hex digits of the largest 64-bit size, plus CR LF.
    char size[24];
    auto result = std::to_chars(size, size + sizeof size - 2, total, 16);
    *result.ptr++ = '\r';
    *result.ptr++ = '\n';
    mTarget->writeBytes(size, static_cast<uint64_t>(result.ptr - size));
    if (!mBuffer.empty())
        mTarget->writeBytes(mBuffer.data(), mBuffer.size());
    if (count > 0)
        mTarget->writeBytes(data, count);
    mTarget->writeBytes("\r\n", 2);
    mBuffer.clear();
}

uint64_t oxIoDeviceHttpChuncked::writeBytes(const char* src, uint64_t count)
{
    if (!mTarget) {
        mError = true;
        return 0;
    }
    uint64_t remaining = count;
    while (remaining > 0) {
        const uint64_t room = mMaxChunkSize - mBuffer.size();
        const uint64_t take = room < remaining ? room : remaining;
        // The buffer is exactly full, since a piece that just fits is kept below; it is sent
        // before going on.
        if (take == 0) {
            writeChunk(nullptr, 0);
            continue;
        }
        // The final piece waits in the buffer, so small writes share a chunk. With a maximum of 4
        // and an empty buffer, 10 bytes become two chunks of 4 and 2 buffered bytes.
        if (take == remaining)
            mBuffer.insert(mBuffer.end(), src, src + take);
        else
            writeChunk(src, take);
        src += take;
        remaining -= take;
    }
    return hasError() ? 0 : count;
}

bool oxIoDeviceHttpChuncked::endDelegation()
{
    bool ok = false;
    if (mTarget && !mError) {
        writeChunk(nullptr, 0);
        mTarget->writeBytes("0\r\n\r\n", 5);
        // Must be asked before clearDelegation forgets the target.
        ok = mTarget->good();
    }
    clearDelegation();
    return ok;
}

} // namespace ox::http
