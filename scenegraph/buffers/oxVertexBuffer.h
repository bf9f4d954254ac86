#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/buffers/oxAttributes.h"
#include "scenegraph/buffers/oxUnfilled.h"
#include "scenegraph/core/oxObject.h"
#include "scenegraph/resources/oxBindable.h"
#include "scenegraph/resources/oxDynamicLoadingResource.h"
#include "platform/wm4/Wm4ColorRGB.h"
#include "platform/wm4/Wm4ColorRGBA.h"
#include "platform/wm4/Wm4Vector2.h"
#include "platform/wm4/Wm4Vector3.h"
#include "platform/wm4/Wm4Vector4.h"

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>

namespace ox {

template <class T>
class oxGenericTransformation;
class oxVertexBufferCPULoadRequest;
class oxVertexBufferCPUDeleteRequest;

// The vertices of one geometry as one interleaved byte array laid out by an
// oxAttributes layout: vertex i starts at byte i * vertex size. The same bytes
// go to the graphics card, into a scene stream as one block, and can be
// dropped and read back later from the stream file at the recorded offset.
//
// Sizes are 32-bit, as in the stream record: a buffer of 2 GiB or more is
// refused (logged, left empty), never truncated.
class OX_SCENEGRAPH_API oxVertexBuffer : public oxBindable, public oxDynamicLoadingResource, public oxObject {
    OX_DECLARE_RTTI
public:
    oxVertexBuffer();
    // A zero-filled buffer of count vertices.
    oxVertexBuffer(const oxAttributes& attributes, int count);
    // count vertices the caller writes whole before anything reads them.
    oxVertexBuffer(const oxAttributes& attributes, int count, oxUnfilledTag);
    // A copy of the layout and the bytes (which must be in memory); unbound,
    // without stream source.
    explicit oxVertexBuffer(const oxVertexBuffer* other);
    oxVertexBuffer(const oxVertexBuffer&) = delete;
    oxVertexBuffer& operator=(const oxVertexBuffer&) = delete;
    ~oxVertexBuffer() override;

    const oxAttributes& GetAttributes() const { return mAttributes; }
    int GetVertexSizeByte() const { return mVertexSize; }
    int GetVertexQuantity() const { return mVertexCount; }
    // The data size in bytes.
    int GetChannelQuantityByte() const { return mDataSize; }

    char* getDataByte() { return mData.get(); }
    const char* getDataByte() const { return mData.get(); }
    // Takes the array (new char[] of at least the data size); the old one is
    // not freed: whoever handed it in or took it out still owns it.
    void setDataByte(char* data)
    {
        (void)mData.release();
        mData.reset(data);
    }
    // Only the count: the array and the data size stay (shortening in place).
    void SetVertexQuantity(int count) { mVertexCount = count; }
    // Keeps the common bytes, zero-fills new ones. The data must be in memory.
    // False (logged, nothing changed) for a size of 2 GiB or more.
    bool resizeVertexBuffer(int count);
    // Refused when the buffer has a format already.
    bool setVertexFormat(const oxAttributes& attributes, int count);
    // The target gets the layout and sizes but no data (an out-of-core twin
    // once the stream information is copied too); what it held is freed.
    void copyVertexFormat(oxVertexBuffer* target) const;
    // Refused when either side is on the GPU.
    bool swapVertexBuffer(oxVertexBuffer& other);

    // Data pointer hand-over for the CPU requests: frees the current array
    // unless it is the given one.
    char* rawData() const { return mData.get(); }
    void replaceRawData(char* data);

    // oxDynamicLoadingResource
    uint64_t getResourceID() const override { return GetID(); }
    oxDynamicLoadingResourceHandler* createHandler() const override;
    uint32_t getResourceType() const override { return msVertexBufferID; }
    uint32_t getResourceHandlerType() const override { return msVertexBufferHandlerID; }
    uint32_t getGPUSize() const override { return uint32_t(mDataSize); }
    bool isGPUResident() const override { return getIdentifier() != nullptr; }
    bool isGPUFreeable() const override { return GetReferences() == 1; }
    uint32_t getCPUSize() const override { return uint32_t(mDataSize); }
    bool isCPUResident() const override { return mData != nullptr; }
    bool isCPUFreeable() const override { return GetReferences() == 1; }
    std::string getTypeName() const override { return TYPE.GetName(); }

    // oxObject
    void Load(oxBaseStream& stream, oxLink* link) override;
    void Save(oxBaseStream& stream) const override;
    int64_t GetDiskUsed(const oxBaseStream& stream) const override;
    bool PostLink() override { return true; }
    // Same layout and sizes, and floats within 0.0001 word by word (every
    // word read as a float). Data out of core is read back for the comparison.
    bool Equals(const oxRttiInterface* other) const override;
    // Layout and sizes only: the target holds no data afterwards.
    bool Clone(oxRttiInterface*& target) const override { return CloneVertexBuffer(target, false); }
    // With copy, the bytes too (read back at once when out of core).
    bool CloneVertexBuffer(oxRttiInterface*& target, bool copy) const;

    OX_NO_CONTROLLERS_NO_NAME()

    static uint32_t GetResourceType() { return msVertexBufferID; }
    static uint32_t GetResourceHandlerType() { return msVertexBufferHandlerID; }
    // Takes the resource type bit and handler id on the first call and
    // registers the CPU request builders; false when they were registered already.
    static bool RegisterRequests();
    static bool UnregisterRequests();

    static oxRequestInterfaceForDynamicResource*
    CreateVertexBufferCPULoadRequest(uint64_t resourceId, oxResourceRequestClientInterface* client,
                                     const oxDynamicLoadingResourceHandler* handler);
    static oxRequestInterfaceForDynamicResource*
    CreateVertexBufferCPUDeleteRequest(uint64_t resourceId, oxResourceRequestClientInterface* client,
                                       const oxDynamicLoadingResourceHandler* handler);
    static oxRequestInterfaceForDynamicResource*
    CreateVertexBufferCPULoadRequestResource(oxDynamicLoadingResource* resource,
                                             oxResourceRequestClientInterface* client);
    static oxRequestInterfaceForDynamicResource*
    CreateVertexBufferCPUDeleteRequestResource(oxDynamicLoadingResource* resource,
                                               oxResourceRequestClientInterface* client);

    // Element access. No checks of any kind: the channel or set is present
    // with at least N components, the vertex is below the vertex count and the
    // data is in memory (inner loops of every mesh algorithm rely on it). The
    // const forms return copies, the others references into the array.
#define OX_VB_ELEMENT(Name, ch, T)                             \
    T Name(int i) const                                        \
    {                                                          \
        return *reinterpret_cast<const T*>(element(ch, 0, i)); \
    }                                                          \
    T& Name(int i)                                             \
    {                                                          \
        return *reinterpret_cast<T*>(element(ch, 0, i));       \
    }
#define OX_VB_SET_ELEMENT(Name, ch, T)                           \
    T Name(int set, int i) const                                 \
    {                                                            \
        return *reinterpret_cast<const T*>(element(ch, set, i)); \
    }                                                            \
    T& Name(int set, int i)                                      \
    {                                                            \
        return *reinterpret_cast<T*>(element(ch, set, i));       \
    }
#define OX_VB_ELEMENTS(Name, ch, T)             \
    OX_VB_ELEMENT(Name##1, ch, T)               \
    OX_VB_ELEMENT(Name##2, ch, Wm4::Vector2<T>) \
    OX_VB_ELEMENT(Name##3, ch, Wm4::Vector3<T>) \
    OX_VB_ELEMENT(Name##4, ch, Wm4::Vector4<T>)
#define OX_VB_SET_ELEMENTS(Name, ch, T)             \
    OX_VB_SET_ELEMENT(Name##1, ch, T)               \
    OX_VB_SET_ELEMENT(Name##2, ch, Wm4::Vector2<T>) \
    OX_VB_SET_ELEMENT(Name##3, ch, Wm4::Vector3<T>) \
    OX_VB_SET_ELEMENT(Name##4, ch, Wm4::Vector4<T>)

    OX_VB_ELEMENTS(Position, oxAttributes::CH_POSITION, float)
    OX_VB_ELEMENTS(BlendWeight, oxAttributes::CH_BLENDWEIGHT, float)
    OX_VB_ELEMENTS(Normal, oxAttributes::CH_NORMAL, float)
    OX_VB_SET_ELEMENT(Color1, oxAttributes::CH_COLOR, float)
    OX_VB_SET_ELEMENT(Color2, oxAttributes::CH_COLOR, Wm4::Vector2<float>)
    OX_VB_SET_ELEMENT(Color3, oxAttributes::CH_COLOR, Wm4::ColorRGB)
    OX_VB_SET_ELEMENT(Color4, oxAttributes::CH_COLOR, Wm4::ColorRGBA)
    OX_VB_ELEMENT(Fog1, oxAttributes::CH_FOG, float)
    OX_VB_ELEMENT(PSize1, oxAttributes::CH_PSIZE, float)
    OX_VB_ELEMENTS(BlendIndices, oxAttributes::CH_BLENDINDICES, float)
    OX_VB_SET_ELEMENTS(TCoord, oxAttributes::CH_TCOORD, float)
    OX_VB_ELEMENTS(Tangent, oxAttributes::CH_TANGENT, float)
    OX_VB_ELEMENTS(Bitangent, oxAttributes::CH_BITANGENT, float)
    OX_VB_SET_ELEMENTS(UserByte, oxAttributes::CH_USERBYTE, char)
    OX_VB_SET_ELEMENTS(UserUByte, oxAttributes::CH_USERUBYTE, unsigned char)
    OX_VB_SET_ELEMENTS(UserShort, oxAttributes::CH_USERSHORT, short)
    OX_VB_SET_ELEMENTS(UserUShort, oxAttributes::CH_USERUSHORT, unsigned short)
    OX_VB_SET_ELEMENTS(UserInt, oxAttributes::CH_USERINT, int)
    OX_VB_SET_ELEMENTS(UserUInt, oxAttributes::CH_USERUINT, unsigned int)

#undef OX_VB_ELEMENT
#undef OX_VB_SET_ELEMENT
#undef OX_VB_ELEMENTS
#undef OX_VB_SET_ELEMENTS

    // Checked access: null for a missing channel or set, or a vertex outside
    // the count. The data itself is not checked for residence.
    float* PositionTuple(int i)
    {
        return tuple(oxAttributes::CH_POSITION, 0, i);
    }
    const float* PositionTuple(int i) const
    {
        return tuple(oxAttributes::CH_POSITION, 0, i);
    }
    float* BlendWeightTuple(int i)
    {
        return tuple(oxAttributes::CH_BLENDWEIGHT, 0, i);
    }
    const float* BlendWeightTuple(int i) const
    {
        return tuple(oxAttributes::CH_BLENDWEIGHT, 0, i);
    }
    float* NormalTuple(int i)
    {
        return tuple(oxAttributes::CH_NORMAL, 0, i);
    }
    const float* NormalTuple(int i) const
    {
        return tuple(oxAttributes::CH_NORMAL, 0, i);
    }
    float* FogTuple(int i)
    {
        return tuple(oxAttributes::CH_FOG, 0, i);
    }
    const float* FogTuple(int i) const
    {
        return tuple(oxAttributes::CH_FOG, 0, i);
    }
    float* PSizeTuple(int i)
    {
        return tuple(oxAttributes::CH_PSIZE, 0, i);
    }
    const float* PSizeTuple(int i) const
    {
        return tuple(oxAttributes::CH_PSIZE, 0, i);
    }
    float* BlendIndicesTuple(int i)
    {
        return tuple(oxAttributes::CH_BLENDINDICES, 0, i);
    }
    const float* BlendIndicesTuple(int i) const
    {
        return tuple(oxAttributes::CH_BLENDINDICES, 0, i);
    }
    float* TangentTuple(int i)
    {
        return tuple(oxAttributes::CH_TANGENT, 0, i);
    }
    const float* TangentTuple(int i) const
    {
        return tuple(oxAttributes::CH_TANGENT, 0, i);
    }
    float* BitangentTuple(int i)
    {
        return tuple(oxAttributes::CH_BITANGENT, 0, i);
    }
    const float* BitangentTuple(int i) const
    {
        return tuple(oxAttributes::CH_BITANGENT, 0, i);
    }
    float* ColorTuple(int set, int i)
    {
        return tuple(oxAttributes::CH_COLOR, set, i);
    }
    const float* ColorTuple(int set, int i) const
    {
        return tuple(oxAttributes::CH_COLOR, set, i);
    }
    float* TCoordTuple(int set, int i)
    {
        return tuple(oxAttributes::CH_TCOORD, set, i);
    }
    const float* TCoordTuple(int set, int i) const
    {
        return tuple(oxAttributes::CH_TCOORD, set, i);
    }

    // Copies one vertex of source into vertex targetIndex: the channels both
    // layouts have, the smaller component count of each. False for a null
    // source or an index outside either buffer.
    bool copyVertex(const oxVertexBuffer* source, int sourceIndex, int targetIndex);
    // Every vertex re-expressed in the target layout (float channels only:
    // user channels produce nothing). Missing components are filled with 1 for
    // positions and colours, 0 otherwise; packColors packs each colour into one
    // ARGB word. A null output gets a new char[] array of the produced size.
    void BuildCompatibleArray(const oxAttributes& target, bool packColors, int& size, char*& output) const;
    // Transforms positions as points and normals, tangents and bitangents as
    // directions (renormalised), in place.
    void BakeFromTransformation(const oxGenericTransformation<float>& transformation);

private:
    char* element(oxAttributes::Channel channel, int set, int i) const
    {
        return mData.get() + ptrdiff_t(i) * mVertexSize + mAttributes.OffsetByteUnchecked(channel, set);
    }
    float* tuple(oxAttributes::Channel channel, int set, int i) const;
    // Frees the data and leaves an empty buffer of this layout; for sizes that
    // cannot be held and for records that contradict themselves.
    void becomeEmpty();
    void allocate(int count, bool zeroed);

    static uint32_t msVertexBufferID;
    static uint32_t msVertexBufferHandlerID;

    std::unique_ptr<char[]> mData;
    oxAttributes mAttributes;
    int32_t mVertexSize = 0;
    int32_t mVertexCount = 0;
    int32_t mDataSize = 0;
};

// Diagnostic dump: positions, normals and texture coordinates of sets 0 to 6.
OX_SCENEGRAPH_API std::ostream& operator<<(std::ostream& out, const oxVertexBuffer& buffer);

} // namespace ox
