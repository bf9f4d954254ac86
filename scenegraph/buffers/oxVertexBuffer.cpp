/*
 * Allocates, copies, compares and streams interleaved vertex data, and connects it to the requests
 * that drop and reload it. Sizes are computed in 64 bits and pass one limit check before they are
 * stored in 32-bit fields. The data pointer may be null while the sizes are set: that is an
 * out-of-core buffer, and Save, Equals and a full clone hold a residence scope while they touch
 * the bytes. Save, Load and GetDiskUsed describe the same version-dependent record, so a change to
 * one has to be made in all three.
 */
#include "scenegraph/buffers/oxVertexBuffer.h"

#include "scenegraph/buffers/oxVertexBufferCPUDeleteRequest.h"
#include "scenegraph/buffers/oxVertexBufferCPULoadRequest.h"
#include "scenegraph/buffers/oxVertexBufferHandler.h"
#include "scenegraph/core/oxLink.h"
#include "scenegraph/buffers/detail/oxBufferData.h"
#include "scenegraph/stream/oxBaseStream.h"
#include "system/oxLog.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <vector>

namespace ox {

OX_IMPLEMENT_RTTI(oxVertexBuffer, "oxCore.oxVertexBuffer", oxObject)
OX_IMPLEMENT_FACTORY(oxVertexBuffer)

uint32_t oxVertexBuffer::msVertexBufferID = 0;
// Both ids stay 0 until RegisterRequests assigns them; UnregisterRequests takes 0 to mean that
// nothing was ever registered.
uint32_t oxVertexBuffer::msVertexBufferHandlerID = 0;

namespace {

// The six counts added with 4.04 and the user families added with 5.02; from
// 5.02 on the sizes are in bytes, before that in 32-bit words.
constexpr uint32_t kExtraChannelsVersion = 0x00040004;
// The major version sits in the upper 16 bits and the minor in the lower, so 5.02 is 0x00050002.
constexpr uint32_t kUserChannelsVersion = 0x00050002;

// The order here is the order of the families in the stream record: Save and Load both walk this
// array, so reordering it would make existing files read wrongly.
constexpr oxAttributes::Channel kUserFamilies[] = {
    oxAttributes::CH_USERBYTE,   oxAttributes::CH_USERUBYTE, oxAttributes::CH_USERSHORT,
    oxAttributes::CH_USERUSHORT, oxAttributes::CH_USERINT,   oxAttributes::CH_USERUINT,
};

// Data sizes are 32-bit in memory and in the stream record.
bool fitsDataSize(int64_t bytes, const char* what)
{
    // The largest accepted size is 2147483647 bytes; a negative size is refused and logged as
    // well.
    if (bytes >= 0 && bytes <= std::numeric_limits<int32_t>::max())
        return true;
    oxLogObject(oxLogType::CRITICAL, nullptr, oxLog::msInstance, nullptr)
        << "oxVertexBuffer: " << what << " of " << std::to_string(bytes)
        << " bytes refused: vertex buffers hold less than 2 GiB";
    return false;
}

// Writes the number of sets, then one component count per set: two texture coordinate sets of 2
// components each become the words 2, 2, 2.
void writeSetCounts(oxBaseStream& stream, const oxAttributes& attributes, oxAttributes::Channel channel)
{
    const int sets = attributes.GetMaxSets(channel);
    stream.Write(int32_t(sets));
    for (int set = 0; set < sets; ++set)
        stream.Write(int32_t(attributes.GetChannels(channel, set)));
}

// False, with the stream marked failed, when the number of sets does not fit
// what remains.
bool readSetCounts(oxBaseStream& stream, oxAttributes& attributes, oxAttributes::Channel channel)
{
    int32_t sets = 0;
    stream.Read(sets);
    // Checked before the vector is sized, so that a damaged count cannot ask for a huge
    // allocation: 1000 sets need 4000 bytes still in the stream.
    if (!stream.CheckRemaining(sets, 4))
        return false;
    std::vector<int32_t> counts(size_t(sets), 0);
    stream.Read(sets, counts.data());
    attributes.SetChannelList(channel, counts);
    return !stream.HasReadFailed();
}

// A failed read is not reported here; Load asks the stream once, after the whole layout has been
// read.
void readSingleCount(oxBaseStream& stream, oxAttributes& attributes, oxAttributes::Channel channel)
{
    int32_t count = 0;
    stream.Read(count);
    attributes.SetChannels(channel, 0, count);
}

// Every count of every channel, not only what operator== compares: buffers
// that share a layout must each read exactly their own.
bool identicalLayouts(const oxAttributes& a, const oxAttributes& b)
{
    return a == b &&
           a.Matches(b, true, true, true, true, true, true, true, true, true, true, true, true, true, true, true, true);
}

// A loaded model holds thousands of buffers of very few layouts, and a
// layout read from a record is a copy of its own (over a kilobyte): it is
// replaced by an identical one of the last few loaded, which then share it.
void shareKnownLayout(oxAttributes& attributes)
{
    struct Known {
        std::mutex mutex;
        std::array<oxAttributes, 8> layouts;
        std::size_t count = 0;
        std::size_t next = 0;
    };
    // Never destroyed: buffers are loaded during shut-down too.
    static auto* const known = new Known;
    // The table is shared by all loads in the process, so search, copy and insertion happen under
    // one lock.
    std::lock_guard<std::mutex> lock(known->mutex);
    for (std::size_t i = 0; i < known->count; ++i)
        if (identicalLayouts(known->layouts[i], attributes)) {
            attributes = known->layouts[i];
            return;
        }
    // The slots are used as a ring: once eight layouts are stored, the ninth replaces slot 0, the
    // oldest. Hits do not change the order.
    known->layouts[known->next] = attributes;
    known->next = (known->next + 1) % known->layouts.size();
    known->count = std::min(known->count + 1, known->layouts.size());
}

} // namespace

oxVertexBuffer::oxVertexBuffer() = default;

oxVertexBuffer::oxVertexBuffer(const oxAttributes& attributes, int count)
    : mAttributes(attributes), mVertexSize(attributes.GetChannelQuantityByte())
{
    allocate(count, true);
}

oxVertexBuffer::oxVertexBuffer(const oxAttributes& attributes, int count, oxUnfilledTag)
    : mAttributes(attributes), mVertexSize(attributes.GetChannelQuantityByte())
{
    allocate(count, false);
}

// Common part of the two sizing constructors, which set the layout and vertex size first. A
// refused count leaves an empty buffer that still has its layout.
void oxVertexBuffer::allocate(int count, bool zeroed)
{
    // Widened before multiplying: 32-byte vertices times 100000000 is 3200000000, which would
    // overflow 32 bits before the limit could be tested.
    const int64_t bytes = int64_t(mVertexSize) * count;
    if (count < 0 || !fitsDataSize(bytes, "a size")) {
        becomeEmpty();
        return;
    }
    mVertexCount = count;
    mDataSize = int32_t(bytes);
    mData = zeroed ? detail::copyDataBlock(nullptr, size_t(mDataSize)) : detail::unfilledDataBlock(size_t(mDataSize));
}

// The size is derived from the vertex count, not taken from the source's data size. A source of
// 100 vertices of 32 bytes shortened in place to 60 still holds 3200 bytes, while its copy gets
// 1920.
oxVertexBuffer::oxVertexBuffer(const oxVertexBuffer* other)
    : mAttributes(other->mAttributes),
      mVertexSize(other->mAttributes.GetChannelQuantityByte()),
      mVertexCount(other->mVertexCount)
{
    const int64_t bytes = int64_t(mVertexSize) * mVertexCount;
    if (!fitsDataSize(bytes, "a copy")) {
        becomeEmpty();
        return;
    }
    mDataSize = int32_t(bytes);
    mData = detail::copyDataBlock(nullptr, size_t(mDataSize));
    // The smaller size bounds the copy on both sides; if the source's count was raised beyond its
    // array, the remaining bytes stay zero.
    if (mData && other->mData)
        std::memcpy(mData.get(), other->mData.get(), size_t(std::min(mDataSize, other->mDataSize)));
}

oxVertexBuffer::~oxVertexBuffer()
{
    // The renderer frees its GPU copy first.
    if (getReleaseFunction())
        release();
}

// The layout and vertex size are left alone, so the buffer can be resized again without setting a
// format.
void oxVertexBuffer::becomeEmpty()
{
    mData.reset();
    mVertexCount = 0;
    mDataSize = 0;
}

void oxVertexBuffer::replaceRawData(char* data)
{
    // Resetting to the pointer already held would free the array and keep the dangling pointer.
    if (data != mData.get())
        mData.reset(data);
}

bool oxVertexBuffer::resizeVertexBuffer(int count)
{
    const int64_t bytes = int64_t(mVertexSize) * count;
    if (count < 0 || !fitsDataSize(bytes, "a resize"))
        return false;
    // The new block starts zeroed and replaces the old one only after the copy. Growing from 10 to
    // 12 vertices of 32 bytes copies 320 bytes and leaves the last 64 zero.
    std::unique_ptr<char[]> data = detail::copyDataBlock(nullptr, size_t(bytes));
    if (mData && data)
        std::memcpy(data.get(), mData.get(), size_t(std::min<int64_t>(bytes, mDataSize)));
    mData = std::move(data);
    mVertexCount = count;
    mDataSize = int32_t(bytes);
    return true;
}

bool oxVertexBuffer::setVertexFormat(const oxAttributes& attributes, int count)
{
    // A nonzero vertex size is what marks a buffer as formatted.
    if (mVertexSize > 0)
        return false;
    mAttributes = attributes;
    mVertexSize = attributes.GetChannelQuantityByte();
    mData.reset();
    mDataSize = 0;
    mVertexCount = 0;
    // If the count is refused, the new layout stays in place with no vertices and no data.
    return resizeVertexBuffer(count);
}

void oxVertexBuffer::copyVertexFormat(oxVertexBuffer* target) const
{
    target->mAttributes = mAttributes;
    target->mVertexCount = mVertexCount;
    target->mVertexSize = mVertexSize;
    target->mDataSize = mDataSize;
    // An array the target held would be lost here: it is freed.
    target->replaceRawData(nullptr);
}

bool oxVertexBuffer::swapVertexBuffer(oxVertexBuffer& other)
{
    // The GPU identifiers are not exchanged below, so a bound buffer would end up paired with the
    // other one's vertices.
    if (isGPUResident() || other.isGPUResident())
        return false;
    mAttributes.swapAttributes(other.mAttributes);
    std::swap(mVertexSize, other.mVertexSize);
    std::swap(mVertexCount, other.mVertexCount);
    std::swap(mDataSize, other.mDataSize);
    std::swap(mData, other.mData);
    // The stream source has to travel with the data, or a later read-back would fetch the other
    // buffer's bytes.
    swapFileInfos(other);
    return true;
}

oxDynamicLoadingResourceHandler* oxVertexBuffer::createHandler() const
{
    return new oxVertexBufferHandler(*this);
}

namespace {

using VertexBufferBuilders = detail::oxCPURequestBuilders<oxVertexBuffer, oxVertexBufferCPULoadRequest,
                                                          oxVertexBufferCPUDeleteRequest, oxVertexBufferHandler>;

} // namespace

bool oxVertexBuffer::RegisterRequests()
{
    // Ids are drawn once and kept, so registering again after UnregisterRequests reuses them.
    if (msVertexBufferID == 0) {
        msVertexBufferID = GetNextResourceIdentifier();
        msVertexBufferHandlerID = GetNextHandlerIdentifier();
    }
    return VertexBufferBuilders::registerFor(msVertexBufferHandlerID);
}

bool oxVertexBuffer::UnregisterRequests()
{
    return msVertexBufferHandlerID != 0 && UnregisterRequestBuilder(msVertexBufferHandlerID);
}

// This and the next three functions only forward to the shared builders: the first two start from
// a resource id and handler, the Resource forms from the resource itself.
oxRequestInterfaceForDynamicResource*
oxVertexBuffer::CreateVertexBufferCPULoadRequest(uint64_t resourceId, oxResourceRequestClientInterface* client,
                                                 const oxDynamicLoadingResourceHandler* handler)
{
    return VertexBufferBuilders::loadById(resourceId, client, handler);
}

oxRequestInterfaceForDynamicResource*
oxVertexBuffer::CreateVertexBufferCPUDeleteRequest(uint64_t resourceId, oxResourceRequestClientInterface* client,
                                                   const oxDynamicLoadingResourceHandler* handler)
{
    return VertexBufferBuilders::deleteById(resourceId, client, handler);
}

oxRequestInterfaceForDynamicResource*
oxVertexBuffer::CreateVertexBufferCPULoadRequestResource(oxDynamicLoadingResource* resource,
                                                         oxResourceRequestClientInterface* client)
{
    return VertexBufferBuilders::loadFor(resource, client);
}

oxRequestInterfaceForDynamicResource*
oxVertexBuffer::CreateVertexBufferCPUDeleteRequestResource(oxDynamicLoadingResource* resource,
                                                           oxResourceRequestClientInterface* client)
{
    return VertexBufferBuilders::deleteFor(resource, client);
}

// A null target receives a new buffer; an existing one must be an oxVertexBuffer or derived from
// it, otherwise it is left untouched and the result is false.
bool oxVertexBuffer::CloneVertexBuffer(oxRttiInterface*& target, bool copy) const
{
    if (!target)
        target = new oxVertexBuffer;
    else if (!target->IsDerived(TYPE))
        return false;
    auto* clone = static_cast<oxVertexBuffer*>(target);
    oxObject::Clone(target);
    clone->mVertexSize = mVertexSize;
    clone->mVertexCount = mVertexCount;
    clone->mDataSize = mDataSize;
    clone->mAttributes = mAttributes;
    if (!copy) {
        // Whatever the target held no longer matches the sizes it now declares.
        clone->replaceRawData(nullptr);
        return true;
    }

    // Keeps the source bytes in memory until the copy below is done.
    const detail::oxCPUDataScope resident(this);
    clone->mData = detail::copyDataBlock(mData.get(), size_t(mDataSize));
    return true;
}

bool oxVertexBuffer::Equals(const oxRttiInterface* other) const
{
    if (!other || !other->IsDerived(TYPE) || !oxObject::Equals(other))
        return false;
    const auto* buffer = static_cast<const oxVertexBuffer*>(other);
    // Sizes and layout are compared before the residence scopes, so buffers that differ there cost
    // no file access.
    if (mVertexSize != buffer->mVertexSize || mVertexCount != buffer->mVertexCount || mDataSize != buffer->mDataSize ||
        mAttributes != buffer->mAttributes)
        return false;

    // Out-of-core sides are read back for the comparison and dropped again.
    const detail::oxCPUDataScope selfResident(this);
    const detail::oxCPUDataScope thatResident(buffer);
    bool equal = true;
    if (mDataSize > 0) {
        if (!mData || !buffer->mData) {
            equal = false;
        } else {
            const int words = mDataSize / 4;
            for (int w = 0; w < words && equal; ++w) {
                float a = 0.0f;
                float b = 0.0f;
                // Copied out rather than read through a float pointer, which keeps the byte array
                // free of aliasing and alignment assumptions.
                std::memcpy(&a, mData.get() + 4 * w, 4);
                std::memcpy(&b, buffer->mData.get() + 4 * w, 4);
                // Identical words are equal even when they read as NaN (user
                // channels hold integers that may).
                equal = std::memcmp(&a, &b, 4) == 0 || std::fabs(a - b) <= 0.0001f;
            }
        }
    }
    return equal;
}

int64_t oxVertexBuffer::GetDiskUsed(const oxBaseStream& stream) const
{
    // The 7 fixed words are vertex size, vertex count, data size, position count, normal count and
    // the set counts of colours and texture coordinates. With one colour and one texture set that
    // makes 4 * 9 = 36 bytes besides the data.
    int64_t size = oxObject::GetDiskUsed(stream) + int64_t(mDataSize) +
                   4 * (7 + mAttributes.GetMaxColors() + mAttributes.GetMaxTCoords());
    // Six more single counts of 4 bytes each: blend weight, fog, point size, blend indices,
    // tangent and bitangent.
    if (stream.IsVersionAtLeast(kExtraChannelsVersion))
        size += 24;
    if (stream.IsVersionAtLeast(kUserChannelsVersion)) {
        int64_t sets = 0;
        for (oxAttributes::Channel family : kUserFamilies)
            sets += mAttributes.GetMaxSets(family);
        // One set count for each of the six user families, plus one word per set.
        size += 4 * (6 + sets);
    }
    return size;
}

void oxVertexBuffer::Save(oxBaseStream& stream) const
{
    const detail::oxCPUDataScope resident(this);
    oxObject::Save(stream);
    const bool bytes = stream.IsVersionAtLeast(kUserChannelsVersion);
    // Streams before 5.02 store words: a 32-byte vertex is written as 8, and Load multiplies by 4
    // again.
    stream.Write(int32_t(bytes ? mVertexSize : mVertexSize / 4));
    stream.Write(int32_t(mVertexCount));
    stream.Write(int32_t(bytes ? mDataSize : mDataSize / 4));

    detail::writeDataBlock(stream, *const_cast<oxVertexBuffer*>(this), mData.get(), uint32_t(mDataSize),
                           "oxVertexBuffer::Save: the data of buffer", GetID());

    // The component counts follow the data block without tags, so only their order identifies
    // them; Load reads them in exactly this sequence.
    stream.Write(int32_t(mAttributes.GetPositionChannels()));
    const bool extra = stream.IsVersionAtLeast(kExtraChannelsVersion);
    if (extra)
        stream.Write(int32_t(mAttributes.GetBlendWeightChannels()));
    stream.Write(int32_t(mAttributes.GetNormalChannels()));
    writeSetCounts(stream, mAttributes, oxAttributes::CH_COLOR);
    if (extra) {
        stream.Write(int32_t(mAttributes.GetFogChannels()));
        stream.Write(int32_t(mAttributes.GetPSizeChannels()));
        stream.Write(int32_t(mAttributes.GetBlendIndicesChannels()));
    }
    writeSetCounts(stream, mAttributes, oxAttributes::CH_TCOORD);
    if (extra) {
        stream.Write(int32_t(mAttributes.GetTangentChannels()));
        stream.Write(int32_t(mAttributes.GetBitangentChannels()));
    }
    if (bytes)
        for (oxAttributes::Channel family : kUserFamilies)
            writeSetCounts(stream, mAttributes, family);
}

void oxVertexBuffer::Load(oxBaseStream& stream, oxLink* link)
{
    oxObject::Load(stream, link);
    // Drops earlier data first, so that the early return below leaves no stale vertices behind.
    becomeEmpty();

    int32_t vertexSize = 0;
    int32_t vertexCount = 0;
    int32_t dataSize = 0;
    stream.Read(vertexSize);
    stream.Read(vertexCount);
    stream.Read(dataSize);
    const int64_t scale = stream.IsVersionAtLeast(kUserChannelsVersion) ? 1 : 4;
    const int64_t size = int64_t(vertexSize) * scale;
    const int64_t bytes = int64_t(dataSize) * scale;
    // Without a believable data size the end of the block cannot be found, so nothing after it can
    // be read either.
    if (!stream.CheckRemaining(bytes, 1))
        return;
    // A block too large to hold is skipped with the rest of the record read
    // in step, so that the records after it still load.
    const bool holdable = fitsDataSize(size, "a vertex size") && fitsDataSize(bytes, "a stored size");

    // Must come before the block is read or skipped, because the stream then stands at the first
    // data byte, where a later read-back starts.
    storeStreamInfo(stream);
    if (holdable && hasToLoad()) {
        mData = detail::readDataBlock(stream, uint32_t(bytes));
    } else {
        // Also taken when loading is deferred; the buffer then starts out of core.
        stream.Skip(uint64_t(bytes));
    }
    // The sizes are set even when the bytes were skipped, since a later read-back needs to know
    // how much to fetch.
    if (holdable) {
        mVertexSize = int32_t(size);
        mVertexCount = vertexCount;
        mDataSize = int32_t(bytes);
    }

    oxAttributes attributes;
    readSingleCount(stream, attributes, oxAttributes::CH_POSITION);
    const bool extra = stream.IsVersionAtLeast(kExtraChannelsVersion);
    if (extra)
        readSingleCount(stream, attributes, oxAttributes::CH_BLENDWEIGHT);
    readSingleCount(stream, attributes, oxAttributes::CH_NORMAL);
    // Once a set list fails, the position of the following counts is unknown, so the flag stops
    // the later reads too.
    bool counted = readSetCounts(stream, attributes, oxAttributes::CH_COLOR);
    if (counted && extra) {
        readSingleCount(stream, attributes, oxAttributes::CH_FOG);
        readSingleCount(stream, attributes, oxAttributes::CH_PSIZE);
        readSingleCount(stream, attributes, oxAttributes::CH_BLENDINDICES);
    }
    counted = counted && readSetCounts(stream, attributes, oxAttributes::CH_TCOORD);
    if (counted && extra) {
        readSingleCount(stream, attributes, oxAttributes::CH_TANGENT);
        readSingleCount(stream, attributes, oxAttributes::CH_BITANGENT);
    }
    if (stream.IsVersionAtLeast(kUserChannelsVersion))
        for (oxAttributes::Channel family : kUserFamilies)
            counted = counted && readSetCounts(stream, attributes, family);
    shareKnownLayout(attributes);
    mAttributes = attributes;

    // The element accessors trust the vertex size, the count and the offsets:
    // a record whose layout, vertex size and data size disagree would send
    // them outside the array, so it leaves an empty buffer of its layout.
    const bool consistent = holdable && counted && !stream.HasReadFailed() && vertexCount >= 0 &&
                            mAttributes.GetChannelQuantityByte() == mVertexSize &&
                            int64_t(mVertexSize) * vertexCount <= mDataSize;
    // The data size may exceed what the vertices need, because SetVertexQuantity shortens only the
    // count: 100 vertices of 24 bytes need 2400, and a record with 3000 passes while one with 2000
    // does not.
    if (!consistent) {
        oxLogObject(oxLogType::WARNING, nullptr, oxLog::msInstance, nullptr)
            << "oxVertexBuffer: record with inconsistent sizes (vertex size " << std::to_string(mVertexSize)
            << ", layout " << std::to_string(mAttributes.GetChannelQuantityByte()) << ", "
            << std::to_string(vertexCount) << " vertices, " << std::to_string(mDataSize) << " bytes) loaded empty";
        becomeEmpty();
        // Taken from the layout just read, so that vertex size and layout agree again and a later
        // resize computes correct sizes.
        mVertexSize = mAttributes.GetChannelQuantityByte();
    }
}

} // namespace ox
