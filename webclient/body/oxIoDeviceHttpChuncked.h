#pragma once

#include "webclient/oxHttpApi.h"

#include "system/oxIoDevice.h"

#include <cstdint>
#include <vector>

namespace ox::http {

// Turns what is written into it into HTTP/1.1 chunked transfer coding on its
// delegate, for bodies whose size is not known in advance: chunks of at most
// the maximum size ("size in hex CR LF data CR LF"), and the last chunk
// "0 CR LF CR LF" when the delegation ends. Writing only.
class OX_HTTP_API oxIoDeviceHttpChuncked : public oxIoDeviceDelegable {
public:
    // A maximum of 0 is taken as 1: a chunk must hold at least one byte.
    explicit oxIoDeviceHttpChuncked(uint32_t maxChunkSize = 1048576);
    ~oxIoDeviceHttpChuncked() override;

    void setMaxChunkSize(uint32_t size);
    uint32_t getMaxChunkSize() const { return mMaxChunkSize; }

    uint64_t readBytes(char* dst, uint64_t count) override;
    uint64_t writeBytes(const char* src, uint64_t count) override;
    bool hasError() const override;
    bool atEnd() const override;
    bool seekg(int64_t offset, SeekStart origin) override;
    bool seekp(int64_t offset, SeekStart origin) override;
    uint64_t tellg() override;
    uint64_t tellp() override;

    bool beginDelegation(oxIoDevice* target) override;
    // Writes what is buffered and the last chunk; true when the target is still good.
    bool endDelegation() override;
    // Drops the buffer and the target without writing anything.
    void clearDelegation() override;

protected:
    // Writes the buffered bytes followed by the data as one chunk.
    void writeChunk(const char* data, uint64_t count);

private:
    void notImplemented(const char* operation, bool setsError) const;

    uint32_t mMaxChunkSize;
    std::vector<char> mBuffer;
    oxIoDevice* mTarget = nullptr;
    mutable bool mError = false;
};

} // namespace ox::http
