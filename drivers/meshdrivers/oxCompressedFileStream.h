#pragma once

#include "drivers/meshdrivers/oxMeshDriversApi.h"

#include "scenegraph/stream/oxStream.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ox {

class oxIoDevice;

// The binary scene stream deflated into one zlib stream, behind a four-byte
// length word: "vez" files. Records, links and versions stay with oxStream;
// only the byte primitives go through a pair of buffers and zlib.
class OX_MESHDRIVERS_API oxCompressedFileStream : public oxStream {
public:
    // bufferSize is rounded down to a multiple of 8 (with a warning on the
    // standard output); level is handed to zlib (-1 is its default level).
    oxCompressedFileStream(int bufferSize, int level, oxCatalog<oxImage>* images = nullptr);
    ~oxCompressedFileStream() override;
    oxCompressedFileStream(const oxCompressedFileStream&) = delete;
    oxCompressedFileStream& operator=(const oxCompressedFileStream&) = delete;

    void Skip(uint64_t count) override;
    [[nodiscard]] bool Load(oxIoDevice& device, const std::string& fileName) override;
    // A header can only be written at the device's start.
    [[nodiscard]] bool Save(oxIoDevice& device, const std::string& fileName, bool noHeader) override;
    void readNullTerminatedString(int& length, char*& text) override;
    void writeNullTerminatedString(int length, const char* text) override;
    void readData(int elementSize, int count, void* destination) override;
    void writeSwappedData(int elementSize, int count, const void* source) override;
    void writeData(int elementSize, int count, const void* source) override;
    void flushWriteBuffer() override;
    bool hasRemainingData() override;
    // Compressed bytes, for progress only.
    uint64_t getCurrentStreamOffset() const override;
    uint64_t getStreamSize() const override;
    // What the data still unread could at most amount to once inflated: the
    // counts of the records are checked against this, not against the
    // compressed figures, so that large arrays load and a lying count is
    // refused before anything is allocated.
    uint64_t GetRemainingBytes() const override;

    int getBufferSize() const { return mBufferSize; }

private:
    struct ZState;

    bool compressBuffer(bool finish);
    bool writeToDevice(const char* data, uint64_t size);
    bool refill();
    // Inflates up to size bytes into out; the count it produced.
    uint64_t inflateInto(char* out, uint64_t size);
    void release();
    bool fail();

    int mBufferSize = 0;
    int mLevel = -1;
    std::unique_ptr<char[]> mUncompressed;
    std::unique_ptr<char[]> mCompressed;
    char* mCursor = nullptr;
    char* mEnd = nullptr;
    std::unique_ptr<ZState> mZ;
    oxIoDevice* mReadDevice = nullptr;
    oxIoDevice* mWriteDevice = nullptr;
    uint64_t mRemainingCompressed = 0;
    uint64_t mCompressedSize = 0;
    int mLastResult = 0;
    bool mDeflating = false;
    bool mInflating = false;
};

} // namespace ox
