#pragma once

#include <istream>
#include <ostream>
#include <streambuf>

namespace ox {

class oxIoDevice;

// A standard stream buffer over an oxIoDevice (not owned), so that a writer
// of standard streams writes into a device. One direction at a time.
class oxstreambuf : public std::streambuf {
public:
    explicit oxstreambuf(oxIoDevice* device);
    ~oxstreambuf() override;
    oxstreambuf(const oxstreambuf&) = delete;
    oxstreambuf& operator=(const oxstreambuf&) = delete;

protected:
    int_type overflow(int_type c) override;
    int sync() override;
    int_type underflow() override;

private:
    static constexpr int kSize = 256;
    static constexpr int kPutBack = 4;

    // Writes the put area; the count written, or -1 when the device took less.
    int flushBuffer();

    oxIoDevice* mDevice;
    char mBuffer[kSize];
};

// Holds the stream buffer, so that it is built before the stream using it.
class oxstreambase {
public:
    explicit oxstreambase(oxIoDevice* device) : mBuffer(device) {}

protected:
    oxstreambuf mBuffer;
};

class ooxstream : public virtual oxstreambase, public std::ostream {
public:
    explicit ooxstream(oxIoDevice* device) : oxstreambase(device), std::ostream(&mBuffer) {}
};

} // namespace ox
