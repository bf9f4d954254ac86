#pragma once

#include "system/oxIoDevice.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ox::test {

// A byte device over memory with separate read and write positions. Faults can
// be injected: writes that stop taking bytes after a limit, and a size that
// lies (reads deliver fewer bytes than the end position announces).
class oxTestMemoryDevice : public oxIoDevice {
public:
    oxTestMemoryDevice() = default;
    explicit oxTestMemoryDevice(std::vector<char> bytes) : mBytes(std::move(bytes)) {}
    oxTestMemoryDevice(const char* data, size_t size) : mBytes(data, data + size) {}

    uint64_t readBytes(char* dst, uint64_t count) override;
    uint64_t writeBytes(const char* src, uint64_t count) override;
    bool hasError() const override { return mError; }
    bool atEnd() const override { return mReadPos >= mBytes.size(); }
    bool seekg(int64_t offset, SeekStart origin) override;
    bool seekp(int64_t offset, SeekStart origin) override;
    uint64_t tellg() override { return mReadPos; }
    uint64_t tellp() override { return mWritePos; }

    const std::vector<char>& bytes() const { return mBytes; }
    std::vector<char>& editBytes() { return mBytes; }
    void setError(bool error) { mError = error; }
    // Writes beyond this many bytes in total are refused (short write).
    void setWriteLimit(uint64_t limit) { mWriteLimit = limit; }
    // The device announces this many extra bytes at its end that it never delivers.
    void setPhantomTail(uint64_t bytes) { mPhantomTail = bytes; }
    int seekCount() const { return mSeekCount; }
    int readCount() const { return mReadCount; }

private:
    std::vector<char> mBytes;
    uint64_t mReadPos = 0;
    uint64_t mWritePos = 0;
    uint64_t mWriteLimit = UINT64_MAX;
    uint64_t mWritten = 0;
    uint64_t mPhantomTail = 0;
    int mSeekCount = 0;
    int mReadCount = 0;
    bool mError = false;
};

} // namespace ox::test
