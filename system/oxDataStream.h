#pragma once

#include "system/oxSystemApi.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ox {

class oxIoDevice;

// Plain values in a fixed binary encoding over a device, in a byte order
// chosen per stream. The first failed transfer clears the good flag and every
// later value operation then does nothing: stream many values, test isOk once.
class OX_SYSTEM_API oxDataStream {
public:
    enum Endianness : int32_t { LittleEndian = 0, BigEndian = 1 };

    // The device is not owned; it may be null (every transfer then fails).
    explicit oxDataStream(oxIoDevice* device, Endianness endianness = LittleEndian);

    Endianness getEndianness() const { return mEndianness; }
    // Any value other than BigEndian transfers little endian.
    void setEndianness(Endianness endianness) { mEndianness = endianness; }

    bool isOk() const { return mOk; }
    void setError() { mOk = false; }

    oxDataStream& operator<<(bool value);
    oxDataStream& operator<<(char value);
    oxDataStream& operator<<(unsigned char value);
    oxDataStream& operator<<(short value);
    oxDataStream& operator<<(unsigned short value);
    oxDataStream& operator<<(int value);
    oxDataStream& operator<<(unsigned int value);
    oxDataStream& operator<<(int64_t value);
    oxDataStream& operator<<(uint64_t value);
    oxDataStream& operator<<(float value);
    oxDataStream& operator<<(double value);
    // Length as unsigned 32 bits, then the bytes.
    oxDataStream& operator<<(const std::string& value);
    oxDataStream& operator<<(const std::vector<char>& value);

    oxDataStream& operator>>(bool& value);
    oxDataStream& operator>>(char& value);
    oxDataStream& operator>>(unsigned char& value);
    oxDataStream& operator>>(short& value);
    oxDataStream& operator>>(unsigned short& value);
    oxDataStream& operator>>(int& value);
    oxDataStream& operator>>(unsigned int& value);
    oxDataStream& operator>>(int64_t& value);
    oxDataStream& operator>>(uint64_t& value);
    oxDataStream& operator>>(float& value);
    oxDataStream& operator>>(double& value);
    // A damaged length cannot make the reader allocate more than about twice
    // the bytes that really arrive: the text grows with what is read.
    oxDataStream& operator>>(std::string& value);
    oxDataStream& operator>>(std::vector<char>& value);

    [[nodiscard]] bool writeRawData(const char* data, uint64_t count);
    // Reads even when the stream is no longer good.
    uint64_t readRawBytes(char* destination, uint64_t count);

private:
    bool writeBytes(const void* value, int width);
    bool readBytes(void* value, int width);
    template <class T>
    oxDataStream& writeValue(T value);
    template <class T>
    oxDataStream& readValue(T& value);
    template <class Buffer>
    void readSized(Buffer& buffer);

    oxIoDevice* mDevice;
    Endianness mEndianness;
    bool mOk = true;
};

// False only for NaN.
OX_SYSTEM_API bool isNumber(double value);
// False for NaN and both infinities.
OX_SYSTEM_API bool isFiniteNumber(double value);

} // namespace ox
