#pragma once

#include "scenegraph/stream/oxStream.h"

#include <cstdint>
#include <string>

namespace ox {

class oxIoDevice;

// The scene stream over a byte device with a buffer of its own: reads the
// device in blocks of the buffer size and serves the typed reads from there;
// gathers the typed writes and writes whole blocks.
class oxFileStream : public oxStream {
public:
    // bufferSize is rounded down to a multiple of 8 (with a warning on standard
    // output); a given buffer of at least that size is used and not owned.
    oxFileStream(int bufferSize, oxCatalog<oxImage>* images = nullptr, char* buffer = nullptr);
    ~oxFileStream() override;

    bool Load(oxIoDevice& device, const std::string& fileName) override;
    bool Save(oxIoDevice& device, const std::string& fileName, bool noHeader) override;
    void Skip(uint64_t count) override;

    void readNullTerminatedString(int& length, char*& text) override;
    void writeNullTerminatedString(int length, const char* text) override;
    void readData(int elementSize, int count, void* destination) override;
    void writeSwappedData(int elementSize, int count, const void* source) override;
    void writeData(int elementSize, int count, const void* source) override;
    void flushWriteBuffer() override;
    bool hasRemainingData() override { return mRemaining != 0; }
    uint64_t getCurrentStreamOffset() const override { return mStreamSize - mRemaining; }
    uint64_t getStreamSize() const override { return mStreamSize; }

    int getFileBufferSize() const { return mFileBufferSize; }

    // Smallest buffer the block algorithms work with (holds the older header).
    static constexpr int kMinimumBufferSize = 32;

private:
    bool readBuffer();
    bool writeBuffer();
    bool readBuffers();
    void cleanup();
    // Valid bytes between the position and the end of what the buffer holds.
    uint64_t bufferedBytes() const;
    bool fail();

    char* mFileBuffer = nullptr;
    int32_t mFileBufferSize = 0;
    uint64_t mRemaining = 0;
    uint64_t mUnread = 0;
    uint64_t mStreamSize = 0;
    char* mPosition = nullptr;
    char* mBufferEnd = nullptr;
    oxIoDevice* mReadDevice = nullptr;
    oxIoDevice* mWriteDevice = nullptr;
    bool mOwnsBuffer = false;
};

} // namespace ox
