/*
 * Packs a scene stream into a zlib stream behind a four-byte length word, and unpacks it again.
 * mCursor and mEnd bound a window in mUncompressed: writing fills it and compressBuffer() empties
 * it through mCompressed, while reading drains it and refill() fills it from inflateInto(). Save()
 * and Load() prepare the device and the zlib state, run save() or load() and then call release().
 * The data calls return nothing, so their failures are kept in the stream error flag.
 */
#include "drivers/meshdrivers/oxCompressedFileStream.h"

#include "system/oxIoDevice.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <iostream>

namespace ox {

namespace {

// deflate never does better than about 1032:1 (a run of one byte coded as
// maximal matches), so no compressed byte can stand for more.
constexpr uint64_t kMaxInflateRatio = 1032;
// What inflate may hold back between two calls when its output is full: the
// rest of one match at most.
constexpr uint64_t kInflatePendingBytes = 1024;

} // namespace

// One z_stream serves both directions; mDeflating and mInflating tell which kind of state it holds
// and so which end call it needs.
struct oxCompressedFileStream::ZState {
    z_stream stream{};
};

oxCompressedFileStream::oxCompressedFileStream(int bufferSize, int level, oxCatalog<oxImage>* images)
    : oxStream(images), mLevel(level), mZ(std::make_unique<ZState>())
{
    if (bufferSize % 8 != 0)
        std::cout << "Warning stream size has been truncated to be a multiple of 8 (ox::oxStream constructor)\n";
    // The header text must fit in the first buffer.
    mBufferSize = std::max(bufferSize - bufferSize % 8, 32);
    mUncompressed.reset(new char[size_t(mBufferSize)]);
    mCompressed.reset(new char[size_t(mBufferSize)]);
    mCursor = mUncompressed.get();
    mEnd = mUncompressed.get() + mBufferSize;
}

oxCompressedFileStream::~oxCompressedFileStream()
{
    release();
}

// The end calls must come before the z_stream is cleared, because it holds the only pointer to
// zlib's internal memory. Clearing the flags makes a second call harmless. The window is left
// spanning the whole buffer, which suits writing; a reader must call refill() before it takes any
// bytes.
void oxCompressedFileStream::release()
{
    if (mDeflating)
        deflateEnd(&mZ->stream);
    if (mInflating)
        inflateEnd(&mZ->stream);
    mDeflating = false;
    mInflating = false;
    mZ->stream = z_stream{};
    mCursor = mUncompressed.get();
    mEnd = mUncompressed.get() + mBufferSize;
    mRemainingCompressed = 0;
}

// Returns false in every case, so that callers can write "return fail()".
bool oxCompressedFileStream::fail()
{
    setStreamError();
    release();
    mReadDevice = nullptr;
    mWriteDevice = nullptr;
    return false;
}

// --- writing ---------------------------------------------------------------

bool oxCompressedFileStream::writeToDevice(const char* data, uint64_t size)
{
    if (size != 0 && mWriteDevice->writeBytes(data, size) != size) {
        setStreamError();
        return false;
    }
    if (mWriteDevice->hasError()) {
        setStreamError();
        return false;
    }
    return true;
}

// Compresses the bytes from the buffer's start up to mCursor and empties the window. With finish
// it also ends the zlib stream.
bool oxCompressedFileStream::compressBuffer(bool finish)
{
    if (!mDeflating || !mWriteDevice || hasStreamError())
        return false;
    z_stream& z = mZ->stream;
    z.next_in = reinterpret_cast<Bytef*>(mUncompressed.get());
    z.avail_in = uInt(mCursor - mUncompressed.get());
    int result = Z_OK;
    do {
        z.next_out = reinterpret_cast<Bytef*>(mCompressed.get());
        z.avail_out = uInt(mBufferSize);
        result = deflate(&z, finish ? Z_FINISH : Z_NO_FLUSH);
        if (result == Z_STREAM_ERROR) {
            setStreamError();
            return false;
        }
        if (!writeToDevice(mCompressed.get(), uint64_t(mBufferSize) - z.avail_out))
            return false;
    } while (z.avail_out == 0 || (finish && result != Z_STREAM_END));
    mCursor = mUncompressed.get();
    return true;
}

void oxCompressedFileStream::writeData(int elementSize, int count, const void* source)
{
    if (elementSize <= 0 || count <= 0 || !mWriteDevice || hasStreamError())
        return;
    // Multiplied in 64 bits, since the product of two ints can exceed an int.
    uint64_t n = uint64_t(elementSize) * uint64_t(count);
    const char* from = static_cast<const char*>(source);
    uint64_t room = uint64_t(mEnd - mCursor);
    // Only data that overflow the window trigger compression. With 2 bytes of room and 10 to
    // write, 2 are copied, the buffer is compressed and the other 8 start the next one. A window
    // filled exactly stays as it is until the next write or flush.
    while (n > room) {
        std::memcpy(mCursor, from, room);
        mCursor = mEnd;
        from += room;
        n -= room;
        mBufferNext += room;
        if (!compressBuffer(false))
            return;
        room = uint64_t(mEnd - mCursor);
    }
    std::memcpy(mCursor, from, n);
    mCursor += n;
    mBufferNext += n;
}

void oxCompressedFileStream::writeSwappedData(int elementSize, int count, const void* source)
{
    // The stream is little-endian, as the platform is.
    writeData(elementSize, count, source);
}

void oxCompressedFileStream::writeNullTerminatedString(int length, const char* text)
{
    // The caller counts these bytes itself.
    const uint64_t counted = mBufferNext;
    writeData(1, length, text);
    // Undoes the count that writeData() has just added.
    mBufferNext = counted;
}

void oxCompressedFileStream::flushWriteBuffer()
{
    compressBuffer(true);
}

bool oxCompressedFileStream::Save(oxIoDevice& device, const std::string&, bool noHeader)
{
    clearObjectMap();
    clearStreamError();
    release();
    mReadDevice = nullptr;
    mWriteDevice = &device;
    const uint64_t start = device.tellp();
    mBufferNext = start;
    // A stream with a header must start at position 0 of the device. This refusal returns false
    // without setting the stream error.
    if (!noHeader && start != 0) {
        mWriteDevice = nullptr;
        return false;
    }
    if (!device.good() || deflateInit(&mZ->stream, mLevel) != Z_OK)
        return fail();
    mDeflating = true;

    // The length is known only after everything is written, so four zero bytes hold its place and
    // are overwritten below. The device must therefore be able to seek.
    const uint64_t placeholder = device.tellp();
    const char zeros[4] = {};
    if (!writeToDevice(zeros, sizeof(zeros)))
        return fail();
    if (!save(noHeader))
        return fail();

    // The bytes the scene stream really holds once inflated: with a header
    // the count starts at 0, without one at the device position.
    const uint64_t length = mBufferNext - (noHeader ? start : 0);
    const uint32_t word = uint32_t(length);
    // Lowest byte first, whatever the platform: a length of 300 is stored as 2C 01 00 00.
    const char bytes[4] = {char(word & 0xFF), char((word >> 8) & 0xFF), char((word >> 16) & 0xFF),
                           char((word >> 24) & 0xFF)};
    if (!device.seekp(int64_t(placeholder), oxIoDevice::SeekFromBeginning) || !writeToDevice(bytes, 4) ||
        !device.seekp(0, oxIoDevice::SeekFromEnd) || device.hasError())
        return fail();
    release();
    mWriteDevice = nullptr;
    return true;
}

// --- reading ---------------------------------------------------------------

uint64_t oxCompressedFileStream::inflateInto(char* out, uint64_t size)
{
    z_stream& z = mZ->stream;
    uint64_t produced = 0;
    while (produced < size && !hasStreamError()) {
        // avail_out is a uInt, so larger requests are served in pieces of at most 1 GiB.
        const uInt chunk = uInt(std::min<uint64_t>(size - produced, uint64_t(1) << 30));
        z.next_out = reinterpret_cast<Bytef*>(out + produced);
        z.avail_out = chunk;
        while (z.avail_out != 0 && !hasStreamError()) {
            // New input is read only when the old is used up, because it overwrites mCompressed,
            // into which next_in points.
            if (z.avail_in == 0 && mRemainingCompressed != 0) {
                const uint64_t n = std::min<uint64_t>(uint64_t(mBufferSize), mRemainingCompressed);
                if (mReadDevice->readBytes(mCompressed.get(), n) != n) {
                    setStreamError();
                    break;
                }
                mRemainingCompressed -= n;
                z.next_in = reinterpret_cast<Bytef*>(mCompressed.get());
                z.avail_in = uInt(n);
            }
            if (mLastResult == Z_STREAM_END) {
                // Anything after the end of the zlib stream makes the file foreign.
                if (z.avail_in != 0 || mRemainingCompressed != 0)
                    setStreamError();
                break;
            }
            const uInt inBefore = z.avail_in;
            const uInt outBefore = z.avail_out;
            const int result = inflate(&z, Z_NO_FLUSH);
            if (result == Z_BUF_ERROR) {
                // No progress: the compressed data have ended before the stream did.
                break;
            }
            if (result != Z_OK && result != Z_STREAM_END) {
                setStreamError();
                break;
            }
            mLastResult = result;
            if (result == Z_STREAM_END && (z.avail_in != 0 || mRemainingCompressed != 0)) {
                setStreamError();
                break;
            }
            // Without progress and without more input to fetch, another round would change nothing
            // and the loop would not end.
            if (result == Z_OK && z.avail_in == inBefore && z.avail_out == outBefore && mRemainingCompressed == 0)
                break;
        }
        const uint64_t got = uint64_t(chunk - z.avail_out);
        produced += got;
        if (got != chunk)
            break;
    }
    return produced;
}

// Replaces the window's contents, so pointers into the old window no longer hold their text. True
// can also mean that no byte was produced; callers test mEnd == mCursor for that.
bool oxCompressedFileStream::refill()
{
    const uint64_t produced = inflateInto(mUncompressed.get(), uint64_t(mBufferSize));
    mCursor = mUncompressed.get();
    mEnd = mUncompressed.get() + produced;
    return !hasStreamError();
}

void oxCompressedFileStream::readData(int elementSize, int count, void* destination)
{
    if (elementSize <= 0 || count <= 0 || !mReadDevice || !mInflating)
        return;
    uint64_t n = uint64_t(elementSize) * uint64_t(count);
    char* target = static_cast<char*>(destination);
    uint64_t available = uint64_t(mEnd - mCursor);
    while (n > available) {
        std::memcpy(target, mCursor, available);
        target += available;
        n -= available;
        mBufferNext += available;
        mCursor = mEnd;
        if (hasStreamError()) {
            setStreamError();
            return;
        }
        if (n >= uint64_t(mBufferSize)) {
            // Large arrays inflate straight into place, without a second
            // copy through the buffer.
            const uint64_t direct = n - n % uint64_t(mBufferSize);
            if (inflateInto(target, direct) != direct) {
                setStreamError();
                return;
            }
            target += direct;
            n -= direct;
            mBufferNext += direct;
            available = 0;
            if (n == 0)
                return;
            continue;
        }
        if (!refill() || mEnd == mCursor) {
            setStreamError();
            return;
        }
        available = uint64_t(mEnd - mCursor);
    }
    std::memcpy(target, mCursor, n);
    mCursor += n;
    mBufferNext += n;
}

// Skipped bytes still have to be inflated, as a zlib stream cannot be entered in the middle.
// Running out of data before count is reached is an error.
void oxCompressedFileStream::Skip(uint64_t count)
{
    if (!mReadDevice || !mInflating) {
        setStreamError();
        return;
    }
    uint64_t available = uint64_t(mEnd - mCursor);
    while (count > available) {
        count -= available;
        mBufferNext += available;
        mCursor = mEnd;
        if (hasStreamError() || !refill() || mEnd == mCursor) {
            setStreamError();
            return;
        }
        available = uint64_t(mEnd - mCursor);
    }
    mCursor += count;
    mBufferNext += count;
}

// Returns a pointer into the window, valid until the next refill, and a length that includes the
// zero. It searches only what is already inflated; without a zero there it takes the whole window.
// mBufferNext is set, not advanced, which fits a string at the very start of the stream.
void oxCompressedFileStream::readNullTerminatedString(int& length, char*& text)
{
    text = mCursor;
    const uint64_t valid = uint64_t(mEnd - mCursor);
    const void* zero = std::memchr(mCursor, 0, valid);
    const uint64_t n = zero ? uint64_t(static_cast<const char*>(zero) - mCursor) + 1 : valid;
    length = static_cast<int>(n);
    mCursor += n;
    mBufferNext = n;
}

bool oxCompressedFileStream::hasRemainingData()
{
    if (!mInflating || hasStreamError())
        return false;
    if (mCursor != mEnd || mRemainingCompressed != 0 || mZ->stream.avail_in != 0)
        return true;
    // Inflate may still hold output it had no room for.
    return mLastResult != Z_STREAM_END;
}

uint64_t oxCompressedFileStream::getCurrentStreamOffset() const
{
    // Counts compressed bytes fetched from the device, including those still waiting in
    // mCompressed, but not the length word. After release() it equals the full size, because the
    // remaining count is then zero.
    return mCompressedSize - mRemainingCompressed;
}

uint64_t oxCompressedFileStream::getStreamSize() const
{
    return mCompressedSize;
}

// An upper bound, exact only once the zlib stream has ended. With 100 bytes buffered and 10
// compressed bytes left it gives 100 + 10 * 1032 + 1024 = 11444.
uint64_t oxCompressedFileStream::GetRemainingBytes() const
{
    if (!mInflating)
        return 0;
    const uint64_t buffered = uint64_t(mEnd - mCursor);
    if (mLastResult == Z_STREAM_END)
        return buffered;
    const uint64_t compressed = mRemainingCompressed + mZ->stream.avail_in;
    return buffered + compressed * kMaxInflateRatio + kInflatePendingBytes;
}

bool oxCompressedFileStream::Load(oxIoDevice& device, const std::string&)
{
    clearObjectMap();
    RemoveAllToLevel();
    clearStreamError();
    release();
    mWriteDevice = nullptr;
    mReadDevice = &device;
    mBufferNext = 0;
    // A Z_STREAM_END left from an earlier load would make inflateInto() stop before its first
    // byte.
    mLastResult = 0;
    mCompressedSize = 0;
    clearReadFailure();
    const auto refuse = [this](const std::string& reason) {
        refuseLoad(reason);
        return fail();
    };
    if (!device.good())
        return refuse("the file could not be read");

    if (!device.seekg(0, oxIoDevice::SeekFromEnd))
        return refuse("the file could not be read");
    const uint64_t fileSize = device.tellg();
    if (fileSize < 4 + uint64_t(oxStreamVersion::LENGTH_V6))
        return refuse("the file is too short for a compressed scene stream");
    // The length word is stepped over, not read; the end of the zlib stream marks the end of the
    // data.
    if (!device.seekg(4, oxIoDevice::SeekFromBeginning) || device.hasError())
        return refuse("the file could not be read");
    mCompressedSize = fileSize - 4;
    mRemainingCompressed = mCompressedSize;
    if (inflateInit(&mZ->stream) != Z_OK)
        return refuse("the decompressor could not start");
    // Set as soon as inflateInit has succeeded, so that release() frees the state on each later
    // refusal.
    mInflating = true;
    // The window must be filled first, since readNullTerminatedString() does not refill it.
    if (!refill())
        return refuse("the compressed data cannot be unpacked");

    int length = 0;
    char* text = nullptr;
    readNullTerminatedString(length, text);
    if (length != oxStreamVersion::LENGTH_V6 && length != oxStreamVersion::LENGTH_V4)
        return refuse("the unpacked data does not start with a scene stream header");
    const oxStreamVersion version(text, length);
    if (!version.IsValid())
        return refuse("the unpacked data does not start with a scene stream header");
    if (version.GetPacked() > oxStreamVersionNewest)
        return refuse("the stream is of version " + std::to_string(version.GetMajor()) + "." +
                      std::to_string(version.GetMinor()) + ", newer than this viewer reads");
    SetVersion(version);

    const bool loaded = load();
    // Evaluated before release(), which resets the values it looks at. Records that load well but
    // leave bytes behind them still make the load fail.
    const bool complete = mLastResult == Z_STREAM_END && mZ->stream.avail_in == 0 && mRemainingCompressed == 0 &&
                          mCursor == mEnd;
    release();
    mReadDevice = nullptr;
    if (!loaded || !complete) {
        if (!complete)
            refuseLoad("the compressed data does not end where the scene's records do");
        setStreamError();
        return false;
    }
    return true;
}

} // namespace ox
