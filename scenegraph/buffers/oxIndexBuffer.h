#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/buffers/oxUnfilled.h"
#include "scenegraph/core/oxObject.h"
#include "scenegraph/resources/oxBindable.h"
#include "scenegraph/resources/oxDynamicLoadingResource.h"

#include <cstdint>
#include <memory>

namespace ox {

// The vertex indices of one geometry: a flat array of 32-bit signed or 16-bit
// unsigned entries that can be dropped and read back from its stream file
// like a vertex buffer's data. Sizes are 32-bit, as in the stream record.
class OX_SCENEGRAPH_API oxIndexBuffer : public oxBindable, public oxDynamicLoadingResource, public oxObject {
    OX_DECLARE_RTTI
public:
    // Every value other than IBT_32 means 16-bit entries.
    enum IndexBufferType : int32_t {
        IBT_16 = 0,
        IBT_32 = 1,
    };

    oxIndexBuffer();
    // count zeroed entries.
    oxIndexBuffer(int count, IndexBufferType type);
    // count entries the caller writes whole before anything reads them.
    oxIndexBuffer(int count, IndexBufferType type, oxUnfilledTag);
    // A copy of the entries (which must be in memory); unbound, without stream source.
    explicit oxIndexBuffer(const oxIndexBuffer* other);
    oxIndexBuffer(const oxIndexBuffer&) = delete;
    oxIndexBuffer& operator=(const oxIndexBuffer&) = delete;
    ~oxIndexBuffer() override;

    // No bounds checks: i is below the count, the entries are 32-bit and in memory.
    int operator[](int i) const { return getData()[i]; }
    int& operator[](int i) { return getData()[i]; }
    int* getData() { return reinterpret_cast<int*>(mData.get()); }
    const int* getData() const { return reinterpret_cast<const int*>(mData.get()); }
    uint16_t* GetShortData() { return reinterpret_cast<uint16_t*>(mData.get()); }
    const uint16_t* GetShortData() const { return reinterpret_cast<const uint16_t*>(mData.get()); }
    // Takes the array (new char[] of at least the byte size); the old one is
    // not freed: whoever handed it in or took it out still owns it.
    void setData(int* data)
    {
        (void)mData.release();
        mData.reset(reinterpret_cast<char*>(data));
    }

    int GetIndexQuantity() const { return mCount; }
    // Only the count: no reallocation.
    void SetIndexQuantity(int count)
    {
        noteCountChange();
        mCount = count;
    }
    // Moves whenever the count of any index buffer that already existed
    // changes; never moves back.
    static uint64_t getCountRevision();
    int GetOffset() const { return mOffset; }
    void SetOffset(int offset) { mOffset = offset; }
    IndexBufferType GetIndexType() const { return mType; }
    // Bytes of one entry.
    int GetEntrySize() const { return mType == IBT_32 ? 4 : 2; }

    // Keeps the common entries and zero-fills new ones; false, with the buffer
    // unchanged, when growing cannot allocate or the size reaches 2 GiB.
    bool resizeIndexBuffer(int count);
    // 16-bit entries when every entry fits; refused for a buffer on the GPU.
    bool ConvertToShort();
    // Refused when either side is on the GPU.
    bool swapIndexBuffer(oxIndexBuffer& other);

    // Data pointer hand-over for the CPU requests: frees the current array
    // unless it is the given one.
    char* rawData() const { return mData.get(); }
    void replaceRawData(char* data);

    // oxDynamicLoadingResource
    uint64_t getResourceID() const override { return GetID(); }
    oxDynamicLoadingResourceHandler* createHandler() const override;
    uint32_t getResourceType() const override { return msIndexBufferID; }
    uint32_t getResourceHandlerType() const override { return msIndexBufferHandlerID; }
    uint32_t getGPUSize() const override { return byteSize(); }
    bool isGPUResident() const override { return getIdentifier() != nullptr; }
    bool isGPUFreeable() const override { return GetReferences() == 1; }
    uint32_t getCPUSize() const override { return byteSize(); }
    bool isCPUResident() const override { return mData != nullptr; }
    bool isCPUFreeable() const override { return GetReferences() == 1; }
    std::string getTypeName() const override { return TYPE.GetName(); }

    // oxObject
    void Load(oxBaseStream& stream, oxLink* link) override;
    void Save(oxBaseStream& stream) const override;
    int64_t GetDiskUsed(const oxBaseStream& stream) const override;
    bool PostLink() override { return true; }
    // Identical entries, count, offset and type (no tolerance). Entries out of
    // core are read back for the comparison.
    bool Equals(const oxRttiInterface* other) const override;
    bool Clone(oxRttiInterface*& target) const override { return CloneIndexBuffer(target, false); }
    bool CloneIndexBuffer(oxRttiInterface*& target, bool copy) const;

    OX_NO_CONTROLLERS_NO_NAME()

    static uint32_t GetResourceType() { return msIndexBufferID; }
    static uint32_t GetResourceHandlerType() { return msIndexBufferHandlerID; }
    static bool RegisterRequests();
    static bool UnregisterRequests();

    static oxRequestInterfaceForDynamicResource*
    CreateIndexBufferCPULoadRequest(uint64_t resourceId, oxResourceRequestClientInterface* client,
                                    const oxDynamicLoadingResourceHandler* handler);
    static oxRequestInterfaceForDynamicResource*
    CreateIndexBufferCPUDeleteRequest(uint64_t resourceId, oxResourceRequestClientInterface* client,
                                      const oxDynamicLoadingResourceHandler* handler);
    static oxRequestInterfaceForDynamicResource*
    CreateIndexBufferCPULoadRequestResource(oxDynamicLoadingResource* resource,
                                            oxResourceRequestClientInterface* client);
    static oxRequestInterfaceForDynamicResource*
    CreateIndexBufferCPUDeleteRequestResource(oxDynamicLoadingResource* resource,
                                              oxResourceRequestClientInterface* client);

private:
    uint32_t byteSize() const { return mCount > 0 ? uint32_t(mCount) * uint32_t(GetEntrySize()) : 0; }
    void becomeEmpty();
    static void noteCountChange();

    static uint32_t msIndexBufferID;
    static uint32_t msIndexBufferHandlerID;

    // Viewed as int32 or uint16 entries.
    std::unique_ptr<char[]> mData;
    int32_t mCount = 0;
    int32_t mOffset = 0;
    IndexBufferType mType = IBT_32;
};

} // namespace ox
