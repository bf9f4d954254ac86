#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/stream/oxStream.h"
#include "system/oxIoDevice.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace ox {

// A scene stream whose bytes pass through a chain of delegating devices
// (cipher, hash, counter ...) on their way to the target device. The file
// starts with a clear "VUB" header naming the chain by device type, entry 0
// the innermost layer; behind it lies the encoded scene stream, "VEB" header
// included. The stream never owns the devices: they are registered by the
// application and must outlive every load, save and conversion using them.
class OX_SCENEGRAPH_API oxUniversalStream : public oxStream {
public:
    using DelegableType = int32_t;
    using Chain = std::vector<DelegableType>;

    static constexpr uint32_t kHeaderVersion = 1;
    static constexpr size_t kFixedHeaderSize = 17;
    static constexpr size_t kMaxChainLength = 255;
    static constexpr size_t kScratchSize = 32768;
    static constexpr uint64_t kCopyBlockSize = 0x100000;

    explicit oxUniversalStream(oxCatalog<oxImage>* images = nullptr);
    ~oxUniversalStream() override;

    // One type may have one reading and one writing device: false, changing
    // nothing, for a device registered already or one that shares a flag bit
    // with a registered device of its type.
    bool registerIoDeviceDelegable(oxIoDeviceDelegable* device);
    bool unregisterIoDeviceDelegable(oxIoDeviceDelegable* device);
    void setSaveDelegableChain(const Chain& chain) { mSaveChain = chain; }
    const Chain& getSaveDelegableChain() const { return mSaveChain; }

    // The file name is not used: resources of a universal stream record no
    // stream source, so they always load their data at once. noHeader is
    // refused (false, CRITICAL record): an inner stream without its "VEB"
    // text can never be read back.
    [[nodiscard]] bool Load(oxIoDevice& target, const std::string& fileName) override;
    [[nodiscard]] bool Save(oxIoDevice& target, const std::string& fileName, bool noHeader) override;

    // Re-encodes source into destination for the chain `given` appended to
    // the source's chain (or replacing it); unique keeps the first occurrence
    // of each type. The inner layers both chains share are copied as they are.
    [[nodiscard]] bool convertDelegableChain(oxIoDevice& source, oxIoDevice& destination, const Chain& given,
                                             bool replace, bool unique);

    void Skip(uint64_t count) override;
    void readNullTerminatedString(int& length, char*& text) override;
    void writeNullTerminatedString(int length, const char* text) override;
    void readData(int elementSize, int count, void* destination) override;
    void writeSwappedData(int elementSize, int count, const void* source) override;
    void writeData(int elementSize, int count, const void* source) override;
    void flushWriteBuffer() override {}
    bool hasRemainingData() override { return mRemaining != 0; }
    uint64_t getCurrentStreamOffset() const override { return mStreamSize - mRemaining; }
    uint64_t getStreamSize() const override { return mStreamSize; }

    // False for a wrong magic or header version, or a device error.
    [[nodiscard]] static bool ReadVubHeader(oxIoDevice& device, Chain& chain, uint64_t& innerSize);
    // The position of the inner-size field, or 0 on failure (nothing is
    // written for a chain longer than 255 entries).
    static uint64_t WriteVubHeader(oxIoDevice& device, const Chain& chain, uint64_t innerSize);

protected:
    using Devices = std::vector<oxIoDeviceDelegable*>;

    // Begins the delegations from the outermost device inwards; on a refusal
    // the ones begun are ended again.
    [[nodiscard]] static bool InitializeDelegationChain(const Devices& devices, oxIoDevice& target,
                                                        oxIoDevice*& first);
    [[nodiscard]] static bool FinalizeDelegationChain(const Devices& devices, oxIoDevice& target);
    [[nodiscard]] bool getDeviceChain(Devices& devices, const Chain& chain, int flag) const;
    // Behind layers the header's inner size cannot be held against the file
    // (a layer may expand what it reads), so a count that the stated size
    // allows is confirmed by reading its bytes ahead, in blocks as they
    // arrive: a false size then costs what the data really holds, never an
    // allocation the size alone would justify. A legitimate array is held
    // twice for a moment, read ahead and then copied out.
    uint64_t confirmRemainingBytes(uint64_t wanted) override;

private:
    void cleanup();
    bool failLoad();
    // Up to count bytes of the inner stream, first from the bytes read
    // ahead; answers how many arrived.
    uint64_t pull(char* destination, uint64_t count);

    Devices mRegistered;
    Chain mSaveChain;
    uint64_t mRemaining = 0;
    uint64_t mStreamSize = 0;
    std::unique_ptr<char[]> mScratch;
    oxIoDevice* mReadDevice = nullptr;
    bool mLayered = false;
    // Bytes read ahead of the reader, from mAheadNext on.
    std::vector<char> mAhead;
    size_t mAheadNext = 0;
    oxIoDevice* mWriteDevice = nullptr;
};

} // namespace ox
