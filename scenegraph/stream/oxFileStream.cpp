/*
 * Moves scene stream bytes between a device and one block buffer that serves either reading or
 * writing at a time. Load measures the device, fills the buffer, checks the version header and
 * passes control to the record loop of the base class, which comes back here for its bytes; Save
 * does the same in the other direction and relies on a final flush. While reading, mRemaining
 * counts the bytes the caller has not consumed and mUnread those not yet fetched from the device,
 * so their difference is what the buffer still holds. mPosition is the cursor in the buffer, and
 * mBufferNext is the running offset that the save code uses to measure records.
 */
#include "scenegraph/stream/oxFileStream.h"

#include "system/oxIoDevice.h"

#include <algorithm>
#include <cstring>
#include <iostream>

namespace ox {

oxFileStream::oxFileStream(int bufferSize, oxCatalog<oxImage>* images, char* buffer) : oxStream(images)
{
    if (bufferSize % 8 != 0)
        std::cout << "Warning stream size has been truncatured to be a multiple of 8 (ox::oxStream constructor)\n";
    // Rounds down: 100 becomes 96.
    mFileBufferSize = bufferSize - bufferSize % 8;
    // Tiny buffers cannot hold a header; a caller's buffer of that size is not used.
    if (mFileBufferSize < kMinimumBufferSize) {
        // A request of 20 is rounded to 16 and then raised to 32. The caller's buffer would be too
        // short for that, so it is dropped and an owned one is allocated below.
        mFileBufferSize = kMinimumBufferSize;
        buffer = nullptr;
    }
    if (!buffer) {
        mOwnedBuffer.reset(new char[size_t(mFileBufferSize)]);
        buffer = mOwnedBuffer.get();
    }
    mFileBuffer = buffer;
    mPosition = mFileBuffer;
    mBufferEnd = mFileBuffer + mFileBufferSize;
}

oxFileStream::~oxFileStream() = default;

uint64_t oxFileStream::bufferedBytes() const
{
    // The last block may fill just part of the buffer, so the distance to mBufferEnd alone is not
    // enough. With 100 bytes left, none unread and 1024 bytes to the buffer end, the result is
    // 100.
    const uint64_t inBuffer = mRemaining > mUnread ? mRemaining - mUnread : 0;
    return std::min<uint64_t>(inBuffer, uint64_t(mBufferEnd - mPosition));
}

bool oxFileStream::readBuffer()
{
    const uint64_t size = uint64_t(mFileBufferSize);
    // Fetches a full block while more than one block is unread, and otherwise exactly the rest.
    // mBufferEnd does not move for a short last block; the callers' checks against mRemaining keep
    // the stale tail from being served. mRemaining is left to the callers, since fetching is not
    // consuming.
    if (size < mUnread) {
        if (mReadDevice->readBytes(mFileBuffer, size) != size) {
            setStreamError();
            return false;
        }
        mUnread -= size;
    } else if (mUnread != 0) {
        if (mReadDevice->readBytes(mFileBuffer, mUnread) != mUnread) {
            setStreamError();
            return false;
        }
        mUnread = 0;
    }
    mPosition = mFileBuffer;
    return true;
}

bool oxFileStream::writeBuffer()
{
    const uint64_t bytes = uint64_t(mPosition - mFileBuffer);
    bool ok = true;
    if (bytes) {
        const uint64_t written = mWriteDevice->writeBytes(mFileBuffer, bytes);
        ok = written == bytes && !mWriteDevice->hasError();
    } else {
        // Even with nothing to write, an error the device already holds is reported, so a flush
        // cannot hide it.
        ok = !mWriteDevice->hasError();
    }
    if (!ok)
        setStreamError();
    // The position is reset after a failure too; writeData relies on this to find room again and
    // end its loop.
    mPosition = mFileBuffer;
    return ok;
}

bool oxFileStream::readBuffers()
{
    mReadDevice->seekg(0, oxIoDevice::SeekFromEnd);
    mStreamSize = mReadDevice->tellg();
    mReadDevice->seekg(0, oxIoDevice::SeekFromBeginning);
    mRemaining = mStreamSize;
    mUnread = mStreamSize;
    if (mStreamSize > 8)
        return readBuffer();
    setStreamError();
    return false;
}

void oxFileStream::cleanup()
{
    // With both devices null, later readData and writeData calls return without doing anything.
    // mStreamSize is kept.
    mReadDevice = nullptr;
    mWriteDevice = nullptr;
    mRemaining = 0;
    mUnread = 0;
    mPosition = mFileBuffer;
}

bool oxFileStream::fail()
{
    setStreamError();
    cleanup();
    return false;
}

void oxFileStream::readData(int elementSize, int count, void* destination)
{
    if (elementSize <= 0 || count <= 0 || !mReadDevice)
        return;
    uint64_t n = uint64_t(elementSize) * uint64_t(count);
    // Checked against the whole stream before any copying, so an oversized request stores nothing.
    // Zeroing both counters also makes hasRemainingData false, which ends the record loop.
    if (n > mRemaining) {
        setStreamError();
        mRemaining = 0;
        mUnread = 0;
        return;
    }
    mRemaining -= n;
    char* target = static_cast<char*>(destination);
    uint64_t available = uint64_t(mBufferEnd - mPosition);
    // Drains the buffer and refills it until the rest fits. With a 32-byte buffer at position 24,
    // a read of 20 copies 8 bytes, refills, then copies 12 and leaves the position at 12.
    while (n > available) {
        std::memcpy(target, mPosition, available);
        target += available;
        n -= available;
        mBufferNext += available;
        mPosition = mBufferEnd;
        if (!readBuffer()) {
            // A device that delivers less than it announced: stop here.
            mRemaining = 0;
            mUnread = 0;
            mPosition = mFileBuffer;
            return;
        }
        available = uint64_t(mBufferEnd - mPosition);
    }
    std::memcpy(target, mPosition, n);
    mPosition += n;
    mBufferNext += n;
}

void oxFileStream::writeData(int elementSize, int count, const void* source)
{
    if (elementSize <= 0 || count <= 0 || !mWriteDevice)
        return;
    uint64_t n = uint64_t(elementSize) * uint64_t(count);
    const char* from = static_cast<const char*>(source);
    uint64_t room = uint64_t(mBufferEnd - mPosition);
    while (n > room) {
        std::memcpy(mPosition, from, room);
        mPosition = mBufferEnd;
        from += room;
        n -= room;
        mBufferNext += room;
        // The result needs no test here: a failure sets the stream error, which save checks after
        // each object and again after the flush.
        writeBuffer();
        room = uint64_t(mBufferEnd - mPosition);
    }
    std::memcpy(mPosition, from, n);
    mPosition += n;
    mBufferNext += n;
}

void oxFileStream::writeSwappedData(int elementSize, int count, const void* source)
{
    // The stream is little-endian, as the platform is.
    writeData(elementSize, count, source);
}

void oxFileStream::flushWriteBuffer()
{
    if (mWriteDevice)
        writeBuffer();
}

void oxFileStream::readNullTerminatedString(int& length, char*& text)
{
    // The text is not copied. It points into the buffer and is valid until the next refill.
    text = mPosition;
    // Only the bytes the buffer really holds: a short stream leaves the rest
    // of the buffer undefined.
    const uint64_t valid = bufferedBytes();
    const void* zero = std::memchr(mPosition, 0, valid);
    // The length includes the NUL. Without one in the buffered bytes, all of them are taken and
    // the text is unterminated, so callers must go by the length.
    const uint64_t n = zero ? uint64_t(static_cast<const char*>(zero) - mPosition) + 1 : valid;
    length = static_cast<int>(n);
    mPosition += n;
    mRemaining -= n;
    mBufferNext = n;
}

void oxFileStream::writeNullTerminatedString(int length, const char* text)
{
    // The caller counts these bytes itself.
    const uint64_t count = mBufferNext;
    writeData(1, length, text);
    mBufferNext = count;
}

void oxFileStream::Skip(uint64_t count)
{
    if (count > mRemaining) {
        setStreamError();
        mRemaining = 0;
        mUnread = 0;
        return;
    }
    const uint64_t c = bufferedBytes();
    mRemaining -= count;
    uint64_t k = count;
    if (k > c) {
        const uint64_t size = uint64_t(mFileBufferSize);
        // Whole blocks beyond the buffer are passed over by seeking, and just the remainder d is
        // read. With 32-byte blocks, 10 bytes buffered and 100 to skip, 90 lie beyond: d is 26 and
        // jump is 64. The device moves 64, one block is fetched and the position ends at 26.
        const uint64_t d = (k - c) % size;
        const uint64_t jump = k - c - d;
        if (jump != 0) {
            const uint64_t at = mReadDevice->tellg();
            if (!mReadDevice->seekg(int64_t(at + jump), oxIoDevice::SeekFromBeginning)) {
                setStreamError();
                mRemaining = 0;
                mUnread = 0;
                return;
            }
            mUnread -= jump;
            mBufferNext += jump;
            k = c + d;
        }
        if (k > c) {
            if (!readBuffer()) {
                mRemaining = 0;
                mUnread = 0;
                mPosition = mFileBuffer;
                return;
            }
            mBufferNext += c;
            k -= c;
        }
    }
    mPosition += k;
    mBufferNext += k;
}

bool oxFileStream::Save(oxIoDevice& device, const std::string& fileName, bool noHeader)
{
    setFilenameToLoad(fileName);
    clearObjectMap();
    clearStreamError();
    mPosition = mFileBuffer;
    mReadDevice = nullptr;
    mRemaining = 0;
    mUnread = 0;
    mWriteDevice = &device;
    // Without a header the records continue at the device's current write position, so offsets
    // start there instead of at 0.
    mBufferNext = noHeader ? device.tellp() : 0;

    bool result = false;
    if (device.hasError())
        setStreamError();
    else
        result = save(noHeader);
    mPosition = mFileBuffer;
    cleanup();
    return result;
}

bool oxFileStream::Load(oxIoDevice& device, const std::string& fileName)
{
    setFilenameToLoad(fileName);
    clearObjectMap();
    RemoveAllToLevel();
    clearStreamError();
    mWriteDevice = nullptr;
    mRemaining = 0;
    mUnread = 0;
    mPosition = mFileBuffer;
    mBufferNext = 0;
    mStreamSize = 0;
    mReadDevice = &device;
    clearReadFailure();

    if (device.hasError()) {
        refuseLoad("the file could not be read");
        return fail();
    }
    if (!readBuffers()) {
        // readBuffers fails for two reasons; the measured size tells a stream that is too short
        // from a failed device read.
        refuseLoad(mStreamSize <= 8 ? "the file is too short for a scene stream" : "the file could not be read");
        return fail();
    }

    int length = 0;
    char* text = nullptr;
    readNullTerminatedString(length, text);
    if (length != oxStreamVersion::LENGTH_V6 && length != oxStreamVersion::LENGTH_V4) {
        refuseLoad("the file does not start with a scene stream header");
        return fail();
    }

    const oxStreamVersion version(text, length);
    SetVersion(version);
    if (!version.IsValid()) {
        refuseLoad("the file does not start with a scene stream header");
        return fail();
    }
    // Tested before any record is read, because newer records could hold fields these readers do
    // not know.
    if (version.GetPacked() > oxStreamVersionNewest) {
        refuseLoad("the stream is of version " + std::to_string(version.GetMajor()) + "." +
                   std::to_string(version.GetMinor()) + ", newer than this viewer reads");
        return fail();
    }

    const bool result = load();
    cleanup();
    return result;
}

} // namespace ox
