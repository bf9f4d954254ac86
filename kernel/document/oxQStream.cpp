#include "kernel/document/oxQStream.h"

#include "platform/wm4/Wm4System.h"

#include <QtCore/QIODevice>

#include <algorithm>
#include <cstring>

namespace kyd {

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
    mLinkIds.clear();
    const bool saved = save(false);
    mLinkIds.clear();
    mDevice = nullptr;
    return saved;
}

bool oxQStream::Load(QIODevice& device, int64_t size, ox::oxProgressNotifierInterface* progress)
{
    mDevice = &device;
    mRemaining = size != 0 ? size : device.bytesAvailable();
    if (mRemaining < 0)
        mRemaining = 0;
    mStreamSize = uint64_t(mRemaining);
    mBufferNext = 0;
    clearObjectMap();
    RemoveAllToLevel();
    clearStreamError();
    setNotifierInterface(progress);

    int count = 0;
    char* text = nullptr;
    readNullTerminatedString(count, text);
    bool loaded = false;
    if (count == ox::oxStreamVersion::LENGTH_V4 || count == ox::oxStreamVersion::LENGTH_V6) {
        const ox::oxStreamVersion version(text, count);
        SetVersion(version);
        if (version.IsValid() && version.GetPacked() <= ox::oxStreamVersionNewest)
            loaded = load();
    }
    mDevice = nullptr;
    return loaded;
}

int64_t oxQStream::readCapped(char* out, int64_t count)
{
    if (!mDevice || count <= 0)
        return 0;
    const int64_t allowed = std::min(count, mRemaining);
    const int64_t got = allowed > 0 ? mDevice->read(out, allowed) : 0;
    const int64_t taken = std::max<int64_t>(got, 0);
    mRemaining -= taken;
    mBufferNext += uint64_t(taken);
    // Past the section's end or the device's: what was asked cannot come.
    if (taken < count)
        setStreamError();
    return taken;
}

void oxQStream::readData(int elementSize, int elementCount, void* out)
{
    if (elementSize <= 0 || elementCount <= 0)
        return;
    const int64_t count = int64_t(elementSize) * int64_t(elementCount);
    const int64_t got = readCapped(static_cast<char*>(out), count);
    if (got < count)
        std::memset(static_cast<char*>(out) + got, 0, size_t(count - got));
}

void oxQStream::readNullTerminatedString(int& count, char*& text)
{
    count = 0;
    text = mBuffer;
    while (count < int(sizeof(mBuffer)) && mRemaining > 0 && mDevice) {
        char c = 0;
        if (mDevice->read(&c, 1) != 1)
            break;
        --mRemaining;
        mBuffer[count++] = c;
        if (c == 0)
            break;
    }
    mBufferNext += uint64_t(count);
}

void oxQStream::writeNullTerminatedString(int count, const char* text)
{
    // The scene stream counts the header's bytes itself.
    if (mDevice && count > 0 && mDevice->write(text, count) != count)
        setStreamError();
}

void oxQStream::writeData(int elementSize, int elementCount, const void* in)
{
    if (elementSize <= 0 || elementCount <= 0 || !mDevice)
        return;
    const int64_t count = int64_t(elementSize) * int64_t(elementCount);
    if (mDevice->write(static_cast<const char*>(in), count) != count)
        setStreamError();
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
    if (object)
        id = mLinkIds.try_emplace(object, mLinkIds.size() + 1).first->second;
    ox::oxStream::Write(id);
}

void oxQStream::flushWriteBuffer()
{}

void oxQStream::Skip(uint64_t count)
{
    if (count > uint64_t(std::max<int64_t>(mRemaining, 0))) {
        markReadFailure("skip beyond the end of the section");
        setStreamError();
        return;
    }
    char scratch[256];
    while (count > 0) {
        const int64_t step = int64_t(std::min<uint64_t>(count, sizeof(scratch)));
        if (readCapped(scratch, step) != step)
            return;
        count -= uint64_t(step);
    }
}

} // namespace kyd
