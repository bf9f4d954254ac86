#include "system/oxDataStream.h"

#include "system/oxIoDevice.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace ox {

namespace {

// Bytes read per step for a length that came from the data itself.
constexpr uint64_t kFirstChunk = 64 * 1024;

void reverse(unsigned char* bytes, int width)
{
    std::reverse(bytes, bytes + width);
}

} // namespace

oxDataStream::oxDataStream(oxIoDevice* device, Endianness endianness) : mDevice(device), mEndianness(endianness)
{}

bool oxDataStream::writeBytes(const void* value, int width)
{
    if (!mDevice)
        return false;
    unsigned char bytes[8];
    std::memcpy(bytes, value, width);
    // This code assumes a little-endian host (x86-64, AArch64 in its usual mode).
    if (mEndianness == BigEndian)
        reverse(bytes, width);
    return mDevice->writeBytes(reinterpret_cast<const char*>(bytes), width) == uint64_t(width);
}

bool oxDataStream::readBytes(void* value, int width)
{
    if (!mDevice)
        return false;
    unsigned char bytes[8] = {};
    const bool complete = mDevice->readBytes(reinterpret_cast<char*>(bytes), width) == uint64_t(width);
    if (mEndianness == BigEndian)
        reverse(bytes, width);
    std::memcpy(value, bytes, width);
    return complete;
}

template <class T>
oxDataStream& oxDataStream::writeValue(T value)
{
    if (mOk)
        mOk = writeBytes(&value, sizeof(T));
    return *this;
}

template <class T>
oxDataStream& oxDataStream::readValue(T& value)
{
    if (mOk)
        mOk = readBytes(&value, sizeof(T));
    return *this;
}

oxDataStream& oxDataStream::operator<<(bool value)
{
    return writeValue<unsigned char>(value ? 0xFF : 0x00);
}
oxDataStream& oxDataStream::operator<<(char value)
{
    return writeValue(value);
}
oxDataStream& oxDataStream::operator<<(unsigned char value)
{
    return writeValue(value);
}
oxDataStream& oxDataStream::operator<<(short value)
{
    return writeValue(value);
}
oxDataStream& oxDataStream::operator<<(unsigned short value)
{
    return writeValue(value);
}
oxDataStream& oxDataStream::operator<<(int value)
{
    return writeValue(value);
}
oxDataStream& oxDataStream::operator<<(unsigned int value)
{
    return writeValue(value);
}
oxDataStream& oxDataStream::operator<<(int64_t value)
{
    return writeValue(value);
}
oxDataStream& oxDataStream::operator<<(uint64_t value)
{
    return writeValue(value);
}
oxDataStream& oxDataStream::operator<<(float value)
{
    return writeValue(value);
}
oxDataStream& oxDataStream::operator<<(double value)
{
    return writeValue(value);
}

oxDataStream& oxDataStream::operator<<(const std::string& value)
{
    if (!mOk)
        return *this;
    if (value.size() > std::numeric_limits<uint32_t>::max()) {
        mOk = false;
        return *this;
    }
    *this << static_cast<unsigned int>(value.size());
    if (mOk && !value.empty())
        mOk = mDevice->writeBytes(value.data(), value.size()) == value.size();
    return *this;
}

oxDataStream& oxDataStream::operator<<(const std::vector<char>& value)
{
    return *this << std::string(value.begin(), value.end());
}

oxDataStream& oxDataStream::operator>>(bool& value)
{
    unsigned char byte = 0;
    if (mOk)
        mOk = mDevice && mDevice->readBytes(reinterpret_cast<char*>(&byte), 1) == 1;
    value = byte != 0;
    return *this;
}

oxDataStream& oxDataStream::operator>>(char& value)
{
    return readValue(value);
}
oxDataStream& oxDataStream::operator>>(unsigned char& value)
{
    return readValue(value);
}
oxDataStream& oxDataStream::operator>>(short& value)
{
    return readValue(value);
}
oxDataStream& oxDataStream::operator>>(unsigned short& value)
{
    return readValue(value);
}
oxDataStream& oxDataStream::operator>>(int& value)
{
    return readValue(value);
}
oxDataStream& oxDataStream::operator>>(unsigned int& value)
{
    return readValue(value);
}
oxDataStream& oxDataStream::operator>>(int64_t& value)
{
    return readValue(value);
}
oxDataStream& oxDataStream::operator>>(uint64_t& value)
{
    return readValue(value);
}
oxDataStream& oxDataStream::operator>>(float& value)
{
    return readValue(value);
}
oxDataStream& oxDataStream::operator>>(double& value)
{
    return readValue(value);
}

template <class Buffer>
void oxDataStream::readSized(Buffer& buffer)
{
    buffer.clear();
    if (!mOk)
        return;
    unsigned int length = 0;
    *this >> length;
    if (!mOk || length == 0)
        return;
    // The length is untrusted: grow with the bytes that arrive instead of
    // allocating it all up front, so a damaged record cannot claim 4 GiB.
    Buffer scratch;
    uint64_t done = 0;
    uint64_t chunk = kFirstChunk;
    while (done < length) {
        const uint64_t step = std::min<uint64_t>(length - done, chunk);
        scratch.resize(static_cast<size_t>(done + step));
        const uint64_t got = mDevice->readBytes(scratch.data() + done, step);
        done += got;
        if (got != step) {
            mOk = false;
            return;
        }
        chunk = std::max(chunk, done);
    }
    buffer.swap(scratch);
}

oxDataStream& oxDataStream::operator>>(std::string& value)
{
    readSized(value);
    return *this;
}

oxDataStream& oxDataStream::operator>>(std::vector<char>& value)
{
    readSized(value);
    return *this;
}

bool oxDataStream::writeRawData(const char* data, uint64_t count)
{
    if (!mDevice) {
        mOk = false;
        return false;
    }
    if (!mOk)
        return false;
    if (count == 0)
        return true;
    mOk = mDevice->writeBytes(data, count) == count;
    return mOk;
}

uint64_t oxDataStream::readRawBytes(char* destination, uint64_t count)
{
    if (count == 0 || !destination)
        return 0;
    if (!mDevice) {
        mOk = false;
        return 0;
    }
    const uint64_t got = mDevice->readBytes(destination, count);
    mOk = mOk && got == count;
    return got;
}

bool isNumber(double value)
{
    return !std::isnan(value);
}

bool isFiniteNumber(double value)
{
    return value >= -std::numeric_limits<double>::max() && value <= std::numeric_limits<double>::max();
}

} // namespace ox
