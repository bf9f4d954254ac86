/*
 * Carries scene stream records to and from a QIODevice through one memory block, which saving
 * fills and flushes and loading refills and drains. A stream therefore serves one direction at a
 * time, and each session sets the block's counters anew before the first record. Small fields are
 * copied straight to or from the block; whatever does not fit there goes through the base stream
 * or the slower buffered calls. Failures are collected in the stream's error state, which decides
 * the result of a save.
 */
#include "kernel/document/oxQStream.h"

#include "platform/wm4/Wm4System.h"

#include <QtCore/QIODevice>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>

namespace kyd {

namespace {

// Nearly every field of a record is one, four or eight bytes: a copy of a
// size known here is a single move, where the library's copy is a call.
inline void copyField(void* to, const void* from, int64_t bytes)
{
    switch (bytes) {
    case 1: std::memcpy(to, from, 1); break;
    case 4: std::memcpy(to, from, 4); break;
    case 8: std::memcpy(to, from, 8); break;
    default: std::memcpy(to, from, size_t(bytes)); break;
    }
}

} // namespace

oxQStream::oxQStream() : ox::oxStream(nullptr)
{}

oxQStream::~oxQStream() = default;

bool oxQStream::Save(QIODevice& device)
{
    mDevice = &device;
    mRemaining = 0;
    mStreamSize = 0;
    mBufferNext = 0;
    clearObjectMap();
    clearStreamError();
    mWriteError = 0;
    // Link ids are numbered within one save, so those of an earlier save must not carry over.
    mLinkIds.clear();
    mBlock.resize(size_t(kBlock));
    mBlockUsed = 0;
    bool saved = save(false);
    // save() flushes only when every record went out; what a failed save
    // left in the block is dropped with it.
    mBlockUsed = 0;
    mLinkIds.clear();
    // Device failures show up in the stream error rather than in each write's return, so both have
    // to be good.
    saved = saved && !hasStreamError();
    mDevice = nullptr;
    return saved;
}

void oxQStream::beginRecords(QIODevice& device, const ox::oxStreamVersion& version)
{
    // The device stays attached after this returns, for the records written next; endRecords
    // flushes the block and detaches it.
    mDevice = &device;
    mRemaining = 0;
    mStreamSize = 0;
    mBufferNext = 0;
    clearStreamError();
    mWriteError = 0;
    SetVersion(version);
    mBlock.resize(size_t(kBlock));
    mBlockUsed = 0;
}

bool oxQStream::endRecords()
{
    flushWriteBuffer();
    mDevice = nullptr;
    return !hasStreamError();
}

void oxQStream::skipWritten(uint64_t count)
{
    // The device position lags behind by the bytes still in the block, so they must go out before
    // pos() is used: with 100 bytes waiting, the seek would land 100 bytes short.
    flushWriteBuffer();
    if (!mDevice || !mDevice->seek(mDevice->pos() + qint64(count)))
        failWrite(errno);
    mBufferNext += count;
}

// Keeps the first error, since later ones tend to follow from it, and uses EIO where errno gives
// no reason.
void oxQStream::failWrite(int error)
{
    // A device that takes part of a block returns the count without an error
    // of its own: errno still tells why the rest did not go.
    if (mWriteError == 0)
        mWriteError = error != 0 ? error : EIO;
    setStreamError();
}

bool oxQStream::MeasureSave(uint64_t& bytes)
{
    bytes = 0;
    clearObjectMap();
    char header[ox::oxStreamVersion::LENGTH_V6] = {};
    uint64_t records = 0;
    const bool measured = checkVersionToWrite(false, header) && registerTopLevelObjects(records);
    clearObjectMap();
    // The header goes out with its closing zero: 10 characters and 200 bytes of records make 211.
    // On failure the result stays 0.
    if (measured)
        bytes = std::strlen(header) + 1 + records;
    return measured;
}

bool oxQStream::Load(QIODevice& device, int64_t size, ox::oxProgressNotifierInterface* progress)
{
    mDevice = &device;
    // A size of 0 stands for everything the device has available.
    mRemaining = size != 0 ? size : device.bytesAvailable();
    if (mRemaining < 0)
        mRemaining = 0;
    mStreamSize = uint64_t(mRemaining);
    // mDeviceLeft counts bytes not yet fetched from the device, mRemaining those not yet handed to
    // the reader. After a refill of 4096 bytes and a read of 10, the first has dropped by 4096 and
    // the second by 10.
    mDeviceLeft = mRemaining;
    mBlock.resize(size_t(kBlock));
    mBlockUsed = 0;
    mBlockRead = 0;
    mBufferNext = 0;
    clearObjectMap();
    RemoveAllToLevel();
    clearStreamError();
    setNotifierInterface(progress);

    int count = 0;
    char* text = nullptr;
    readNullTerminatedString(count, text);
    bool loaded = false;
    // The count includes the closing zero, and the header's length must match one of the two known
    // forms before its text is parsed as a version.
    if (count == ox::oxStreamVersion::LENGTH_V4 || count == ox::oxStreamVersion::LENGTH_V6) {
        const ox::oxStreamVersion version(text, count);
        SetVersion(version);
        if (version.IsValid() && version.GetPacked() <= ox::oxStreamVersionNewest)
            loaded = load();
    }
    mDevice = nullptr;
    return loaded;
}

bool oxQStream::refill()
{
    mBlockUsed = 0;
    mBlockRead = 0;
    if (!mDevice || mDeviceLeft <= 0)
        return false;
    // Capped at the section's rest, so bytes that follow the section are not taken from the
    // device.
    const int64_t got = mDevice->read(mBlock.data(), std::min(kBlock, mDeviceLeft));
    if (got <= 0) {
        // The device ends before the section does.
        mDeviceLeft = 0;
        return false;
    }
    mDeviceLeft -= got;
    mBlockUsed = got;
    return true;
}

int64_t oxQStream::readCapped(char* out, int64_t count)
{
    if (!mDevice || count <= 0)
        return 0;
    int64_t taken = 0;
    while (taken < count && mRemaining > 0) {
        if (mBlockRead == mBlockUsed && !refill())
            break;
        // One step ends at the request, the block or the section, whichever comes first: a request
        // for 10 with 4 in the block copies 4, refills, then copies 6.
        const int64_t step = std::min({count - taken, mBlockUsed - mBlockRead, mRemaining});
        std::memcpy(out + taken, mBlock.data() + mBlockRead, size_t(step));
        mBlockRead += step;
        taken += step;
        mRemaining -= step;
    }
    mBufferNext += uint64_t(taken);
    // Past the section's end or the device's: what was asked cannot come.
    if (taken < count)
        setStreamError();
    return taken;
}

void oxQStream::readRaw(int elementSize, int count, void* destination)
{
    if (std::endian::native == std::endian::little && count > 0 && elementSize > 0 && !hasStreamError()) {
        const int64_t bytes = int64_t(elementSize) * int64_t(count);
        // The fast path needs the whole field inside the block and the section; a field that
        // straddles the block's end takes the base stream's route. The 64-bit product keeps large
        // counts from overflowing.
        if (bytes <= mBlockUsed - mBlockRead && bytes <= mRemaining) {
            copyField(destination, mBlock.data() + mBlockRead, bytes);
            mBlockRead += bytes;
            mRemaining -= bytes;
            mBufferNext += uint64_t(bytes);
            return;
        }
    }
    ox::oxStream::readRaw(elementSize, count, destination);
}

void oxQStream::writeRaw(int elementSize, int count, const void* source)
{
    if (std::endian::native == std::endian::little && count > 0 && elementSize > 0 && mDevice) {
        const int64_t bytes = int64_t(elementSize) * int64_t(count);
        // A field may fill the block exactly; the next one no longer fits and goes the slower way,
        // which flushes first.
        if (bytes <= kBlock - mBlockUsed) {
            copyField(mBlock.data() + mBlockUsed, source, bytes);
            mBlockUsed += bytes;
            mBufferNext += uint64_t(bytes);
            return;
        }
    }
    ox::oxStream::writeRaw(elementSize, count, source);
}

void oxQStream::readData(int elementSize, int elementCount, void* out)
{
    if (elementSize <= 0 || elementCount <= 0)
        return;
    const int64_t count = int64_t(elementSize) * int64_t(elementCount);
    const int64_t got = readCapped(static_cast<char*>(out), count);
    // The part that could not be read is zeroed, so the caller does not work on leftover memory.
    if (got < count)
        std::memset(static_cast<char*>(out) + got, 0, size_t(count - got));
}

void oxQStream::readNullTerminatedString(int& count, char*& text)
{
    count = 0;
    // The text lies in the shared mBuffer and holds until that is next overwritten. If the buffer
    // or the section ends before a zero byte, the text is unterminated and only count bounds it.
    text = mBuffer;
    while (count < int(sizeof(mBuffer)) && mRemaining > 0 && mDevice) {
        if (mBlockRead == mBlockUsed && !refill())
            break;
        const char c = mBlock[size_t(mBlockRead++)];
        --mRemaining;
        mBuffer[count++] = c;
        if (c == 0)
            break;
    }
    mBufferNext += uint64_t(count);
}

void oxQStream::appendToDevice(const char* data, int64_t count)
{
    if (!mDevice || count <= 0)
        return;
    if (mBlockUsed + count > kBlock) {
        flushWriteBuffer();
        // Data of a block or more goes directly to the device; the flush just before keeps the
        // bytes in order.
        if (count >= kBlock) {
            errno = 0;
            if (mDevice->write(data, count) != count)
                failWrite(errno);
            return;
        }
    }
    std::memcpy(mBlock.data() + mBlockUsed, data, size_t(count));
    mBlockUsed += count;
}

void oxQStream::writeNullTerminatedString(int count, const char* text)
{
    // The scene stream counts the header's bytes itself.
    appendToDevice(text, count);
}

void oxQStream::writeData(int elementSize, int elementCount, const void* in)
{
    if (elementSize <= 0 || elementCount <= 0 || !mDevice)
        return;
    const int64_t count = int64_t(elementSize) * int64_t(elementCount);
    appendToDevice(static_cast<const char*>(in), count);
    mBufferNext += uint64_t(count);
}

void oxQStream::writeSwappedData(int elementSize, int elementCount, const void* in)
{
    if (elementSize <= 0 || elementCount <= 0)
        return;
    if (elementSize > int(sizeof(mBuffer))) {
        setStreamError();
        return;
    }
    // Runs hold whole elements, as a split element could not be swapped: a 1000-byte buffer would
    // take 41 elements of 24 bytes. Swapping in the buffer leaves the caller's data untouched.
    const int perRun = int(sizeof(mBuffer)) / elementSize;
    const char* from = static_cast<const char*>(in);
    for (int done = 0; done < elementCount;) {
        const int run = std::min(perRun, elementCount - done);
        std::memcpy(mBuffer, from + size_t(done) * size_t(elementSize), size_t(run) * size_t(elementSize));
        Wm4::System::SwapBytes(elementSize, run, mBuffer);
        writeData(elementSize, run, mBuffer);
        done += run;
    }
}

void oxQStream::Write(const ox::oxRttiInterface* object)
{
    uint64_t id = 0;
    // Ids follow first mention: the first object gets 1, the next new one 2, and a repeated object
    // keeps its id. Null is written as 0.
    if (object)
        id = mLinkIds.try_emplace(object, mLinkIds.size() + 1).first->second;
    ox::oxStream::Write(id);
}

void oxQStream::flushWriteBuffer()
{
    if (mDevice && mBlockUsed > 0) {
        // Cleared so that a stale errno from an earlier call is not reported as this write's
        // reason.
        errno = 0;
        if (mDevice->write(mBlock.data(), mBlockUsed) != mBlockUsed)
            failWrite(errno);
    }
    // The block is emptied even after a failed write, so the same bytes are not sent twice.
    mBlockUsed = 0;
}

void oxQStream::Skip(uint64_t count)
{
    // Refused before anything is consumed, so a bad length leaves the read position where it was.
    if (count > uint64_t(std::max<int64_t>(mRemaining, 0))) {
        markReadFailure("skip beyond the end of the section");
        setStreamError();
        return;
    }
    char scratch[256];
    while (count > 0) {
        const int64_t step = int64_t(std::min<uint64_t>(count, sizeof(scratch)));
        // Skipping reads and discards, which keeps block, section and position counters in step:
        // 600 bytes go as 256, 256 and 88.
        if (readCapped(scratch, step) != step)
            return;
        count -= uint64_t(step);
    }
}

} // namespace kyd
