#pragma once

#include "kernel/kydKernelApi.h"

#include "scenegraph/stream/oxStream.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

class QIODevice;

namespace ox {
class oxProgressNotifierInterface;
}

namespace kyd {

// The scene stream straight over a Qt device, for the scene-stream sections
// of a project document. A load reads at most its section's size: every
// read is capped at what remains of it, so a damaged record can never read
// on into the next section.
class KYD_KERNEL_API oxQStream : public ox::oxStream {
public:
    oxQStream();
    ~oxQStream() override;

    // Saves the top-level objects, with the version header, at the device's position.
    [[nodiscard]] bool Save(QIODevice& device);
    // The bytes Save would write now, found from the records' declared
    // sizes without writing; false when Save would refuse to start.
    [[nodiscard]] bool MeasureSave(uint64_t& bytes);
    // Reads size bytes from the device's position (0: what the device has
    // left). False for a header of another length than 28 or 9 bytes, an
    // invalid version, or a failed load.
    [[nodiscard]] bool Load(QIODevice& device, int64_t size, ox::oxProgressNotifierInterface* progress);

    using ox::oxStream::Load;
    using ox::oxStream::Save;

    // A run of records written by another stream into the middle of one
    // object: they go straight to the device's position in the given
    // version, with no header and no framing, until endRecords flushes them
    // (false when a write failed).
    void beginRecords(QIODevice& device, const ox::oxStreamVersion& version);
    [[nodiscard]] bool endRecords();
    // Leaves count bytes of the device to such a run: what is buffered goes
    // out and the device moves past them, counted as written.
    void skipWritten(uint64_t count);
    // The device a save writes to; null outside Save and beginRecords.
    QIODevice* device() const { return mDevice; }
    // The system's error number of the first write the device did not take
    // whole since Save or beginRecords (EIO when it gave none), 0 when every
    // write went out: a stream that failed without one refused its data.
    int writeError() const { return mWriteError; }
    // Fails the stream as a write the device refused with that error would.
    void failWrite(int error);

    // Link ids numbered in the order objects are first written, not their
    // addresses: the same scene saves to the same bytes every time.
    void Write(const ox::oxRttiInterface* object) override;
    using ox::oxStream::Write;

    void Skip(uint64_t count) override;
    void readNullTerminatedString(int& count, char*& text) override;
    void writeNullTerminatedString(int count, const char* text) override;
    void readData(int elementSize, int elementCount, void* out) override;
    void writeSwappedData(int elementSize, int elementCount, const void* in) override;
    void writeData(int elementSize, int elementCount, const void* in) override;
    void flushWriteBuffer() override;
    bool hasRemainingData() override { return mRemaining > 0; }
    uint64_t getCurrentStreamOffset() const override { return mStreamSize - uint64_t(mRemaining); }
    uint64_t getStreamSize() const override { return mStreamSize; }
    uint64_t GetRemainingBytes() const override { return mRemaining > 0 ? uint64_t(mRemaining) : 0; }

protected:
    // A model database is millions of four-byte fields: those the block
    // already holds are copied without the device path's checks and calls.
    void readRaw(int elementSize, int count, void* destination) override;
    void writeRaw(int elementSize, int count, const void* source) override;

private:
    // Reads up to count bytes within the budget; answers the bytes read.
    int64_t readCapped(char* out, int64_t count);
    // Reads ahead, never past the section's budget.
    bool refill();
    void appendToDevice(const char* data, int64_t count);

    // Device calls cost far more than the values a record holds: both
    // directions go through a buffer of this size.
    static constexpr int64_t kBlock = int64_t(1) << 20;

    QIODevice* mDevice = nullptr;
    int64_t mRemaining = 0;
    uint64_t mStreamSize = 0;
    char mBuffer[256];
    std::unordered_map<const ox::oxRttiInterface*, uint64_t> mLinkIds;
    std::vector<char> mBlock;
    int64_t mBlockUsed = 0;
    int64_t mBlockRead = 0;
    // Bytes of the budget not yet taken from the device.
    int64_t mDeviceLeft = 0;
    int mWriteError = 0;
};

} // namespace kyd
