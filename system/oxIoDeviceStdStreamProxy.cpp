/*
 * Maps the device interface onto a standard input stream and a standard output stream. No error
 * flag is kept here: the state is read from the streams on each call, so a failure caused
 * elsewhere on the same stream shows as well. An error on either stream blocks both reading and
 * writing.
 */
#include "system/oxIoDeviceStdStreamProxy.h"

namespace ox {

namespace {

// A number outside the enum turns valid false; the returned beg is then only a filler that callers
// must not seek with.
std::ios_base::seekdir toSeekDir(oxIoDevice::SeekStart origin, bool& valid)
{
    valid = true;
    switch (origin) {
    case oxIoDevice::SeekFromBeginning: return std::ios_base::beg;
    case oxIoDevice::SeekFromCurrent: return std::ios_base::cur;
    case oxIoDevice::SeekFromEnd: return std::ios_base::end;
    }
    valid = false;
    return std::ios_base::beg;
}

} // namespace

oxIoDeviceStdStreamProxy::oxIoDeviceStdStreamProxy(std::istream* input, std::ostream* output)
    : mInput(input), mOutput(output)
{}

oxIoDeviceStdStreamProxy::~oxIoDeviceStdStreamProxy()
{
    mInput = nullptr;
    mOutput = nullptr;
}

bool oxIoDeviceStdStreamProxy::hasError() const
{
    // A read that hits the end sets failbit on the input: that is the end,
    // not an error.
    if (mInput && mInput->bad())
        return true;
    // On the output failbit does count, since there it means a write or seek that did not succeed.
    return mOutput && (mOutput->rdstate() & (std::ios_base::failbit | std::ios_base::badbit));
}

bool oxIoDeviceStdStreamProxy::atEnd() const
{
    return mInput && mInput->eof();
}

uint64_t oxIoDeviceStdStreamProxy::readBytes(char* dst, uint64_t count)
{
    if (hasError() || !mInput)
        return 0;
    mInput->read(dst, static_cast<std::streamsize>(count));
    // The stream's read does not return a count, so gcount supplies it: asking for 10 bytes with 4
    // left gives 4.
    const uint64_t got = static_cast<uint64_t>(mInput->gcount());
    // A stream that already has failbit set reads nothing without necessarily setting eofbit.
    // Setting it here makes atEnd answer true, so a loop that reads until the end stops.
    if (got == 0 && count != 0)
        mInput->setstate(std::ios_base::eofbit);
    return got;
}

uint64_t oxIoDeviceStdStreamProxy::writeBytes(const char* src, uint64_t count)
{
    if (hasError() || !mOutput)
        return 0;
    mOutput->write(src, static_cast<std::streamsize>(count));
    // The stream does not tell how many bytes it took before failing, so the answer is all or
    // nothing.
    return hasError() ? 0 : count;
}

bool oxIoDeviceStdStreamProxy::seekg(int64_t offset, SeekStart origin)
{
    if (!mInput)
        return false;
    bool valid = false;
    const std::ios_base::seekdir dir = toSeekDir(origin, valid);
    if (valid)
        mInput->seekg(offset, dir);
    return !hasError();
}

bool oxIoDeviceStdStreamProxy::seekp(int64_t offset, SeekStart origin)
{
    if (!mOutput)
        return false;
    bool valid = false;
    const std::ios_base::seekdir dir = toSeekDir(origin, valid);
    if (valid)
        mOutput->seekp(offset, dir);
    return !hasError();
}

uint64_t oxIoDeviceStdStreamProxy::tellg()
{
    // A failed tellg gives -1, which arrives here as the largest uint64_t, whereas a missing
    // stream gives 0.
    return mInput ? static_cast<uint64_t>(static_cast<std::streamoff>(mInput->tellg())) : 0;
}

uint64_t oxIoDeviceStdStreamProxy::tellp()
{
    return mOutput ? static_cast<uint64_t>(static_cast<std::streamoff>(mOutput->tellp())) : 0;
}

} // namespace ox
