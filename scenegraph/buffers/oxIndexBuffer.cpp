/*
 * Keeps index entries as one raw block of 2-byte or 4-byte entries, described by a count, a type
 * and an offset. The count may stand without a block while the entries are out of core, so
 * cloning, comparing and saving hold an oxCPUDataScope around their use of mData. Save and Load
 * must agree on the field order and on the version tests, and GetDiskUsed on the resulting size.
 * Paths that change the count of an existing buffer mostly also advance a process-wide revision.
 */
#include "scenegraph/buffers/oxIndexBuffer.h"

#include "scenegraph/buffers/detail/oxBufferData.h"

#include "scenegraph/buffers/oxIndexBufferCPUDeleteRequest.h"
#include "scenegraph/buffers/oxIndexBufferCPULoadRequest.h"
#include "scenegraph/buffers/oxIndexBufferHandler.h"
#include "scenegraph/core/oxLink.h"
#include "scenegraph/stream/oxBaseStream.h"
#include "system/oxLog.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

namespace ox {

OX_IMPLEMENT_RTTI(oxIndexBuffer, "oxCore.oxIndexBuffer", oxObject)
OX_IMPLEMENT_FACTORY(oxIndexBuffer)

uint32_t oxIndexBuffer::msIndexBufferID = 0;
// Zero means not yet assigned: RegisterRequests draws both identifiers when it finds it, and
// UnregisterRequests then has nothing to remove.
uint32_t oxIndexBuffer::msIndexBufferHandlerID = 0;

namespace {

// The offset arrived with 4.02, the entry type with 5.02.
constexpr uint32_t kOffsetVersion = 0x00040002;
constexpr uint32_t kTypeVersion = 0x00050002;

int entrySize(int32_t type)
{
    return type == oxIndexBuffer::IBT_32 ? 4 : 2;
}

// Entry arrays stay below 2 GiB so that every byte size fits the 32-bit sizes
// of the resource interface.
bool fitsEntries(int64_t count, int32_t type, const char* what)
{
    // The product is formed in 64 bits, so it cannot wrap before the test. With 4-byte entries
    // 536870911 pass (2147483644 bytes) and 536870912 are refused.
    if (count >= 0 && count * entrySize(type) <= std::numeric_limits<int32_t>::max())
        return true;
    oxLogObject(oxLogType::CRITICAL, nullptr, oxLog::msInstance, nullptr)
        << "oxIndexBuffer: " << what << " of " << std::to_string(count)
        << " entries refused: index buffers hold less than 2 GiB";
    return false;
}

// Buffers are filled on loader threads too.
std::atomic<uint64_t> gCountRevision{1};

} // namespace

uint64_t oxIndexBuffer::getCountRevision()
{
    // Relaxed order is enough for a bare counter, but it publishes nothing else: seeing a new
    // value does not make another thread's writes to a buffer visible.
    return gCountRevision.load(std::memory_order_relaxed);
}

// The counter is shared by all index buffers, so a new value tells that some count may have
// changed, not which one.
void oxIndexBuffer::noteCountChange()
{
    gCountRevision.fetch_add(1, std::memory_order_relaxed);
}

oxIndexBuffer::oxIndexBuffer() = default;

oxIndexBuffer::oxIndexBuffer(int count, IndexBufferType type) : mType(type)
{
    // A constructor cannot return the refusal: it is logged, and the buffer stays without a block
    // and with its default count.
    if (!fitsEntries(count, type, "a size"))
        return;
    mCount = count;
    mData = detail::copyDataBlock(nullptr, byteSize());
}

// The entries are indeterminate until the caller has written them; nothing may read, compare or
// save the buffer before that.
oxIndexBuffer::oxIndexBuffer(int count, IndexBufferType type, oxUnfilledTag) : mType(type)
{
    if (!fitsEntries(count, type, "a size"))
        return;
    mCount = count;
    mData = detail::unfilledDataBlock(byteSize());
}

// No base is named in the initialiser list, so the base part starts fresh and what it holds in the
// other buffer is not taken over.
oxIndexBuffer::oxIndexBuffer(const oxIndexBuffer* other)
    : mCount(other->mCount), mOffset(other->mOffset), mType(other->mType)
{
    mData = detail::copyDataBlock(other->mData.get(), byteSize());
}

// The release function runs in the body, while the block and the count still exist; the members
// are destroyed afterwards.
oxIndexBuffer::~oxIndexBuffer()
{
    if (getReleaseFunction())
        release();
}

// Type and offset stay as they are. Load uses this both to drop the old contents and to discard a
// block that was only partly read.
void oxIndexBuffer::becomeEmpty()
{
    noteCountChange();
    mData.reset();
    mCount = 0;
}

// Takes ownership of data, which must come from new char[]. Passing the current block back is
// allowed: resetting to the same pointer would delete the block and keep its address. The count is
// not touched, so the caller must supply a block that fits it.
void oxIndexBuffer::replaceRawData(char* data)
{
    if (data != mData.get())
        mData.reset(data);
}

// Entries that fit are kept and added ones are zero: growing 4-byte entries from 3 to 5 copies 12
// bytes and leaves 8 zero. A count of 0 drops the block and succeeds.
bool oxIndexBuffer::resizeIndexBuffer(int count)
{
    if (!fitsEntries(count, mType, "a resize"))
        return false;
    const size_t bytes = size_t(count) * size_t(GetEntrySize());
    std::unique_ptr<char[]> data;
    if (bytes > 0) {
        // A failed growth leaves the buffer as it was: its count never
        // claims entries that were not allocated.
        data.reset(count > mCount ? new (std::nothrow) char[bytes]() : new char[bytes]());
        if (!data)
            return false;
        if (mData)
            std::memcpy(data.get(), mData.get(), std::min<size_t>(bytes, byteSize()));
    }
    // Members change only from here on, because the copy above needs the old block and the old
    // byteSize().
    noteCountChange();
    mData = std::move(data);
    mCount = count;
    return true;
}

// True means that the entries are 16-bit now, also when they were before. The narrowed entries are
// built in a separate block, so a refusal halfway leaves the buffer unchanged.
bool oxIndexBuffer::ConvertToShort()
{
    if (isGPUResident()) {
        std::fputs("cannot convert iBuffer if already loaded\n", stdout);
        return false;
    }
    if (mType != IBT_32)
        return true;
    if (mCount > 0 && !mData)
        return false; // nothing to convert while the entries are out of core
    std::unique_ptr<char[]> shorts(mCount > 0 ? new char[size_t(mCount) * 2] : nullptr);
    for (int i = 0; i < mCount; ++i) {
        // As unsigned, 65535 still fits and 65536 refuses the conversion; an entry of -1 becomes
        // 4294967295 and refuses it too.
        const uint32_t value = uint32_t(getData()[i]);
        if (value >= 65536)
            return false;
        const uint16_t entry = uint16_t(value);
        std::memcpy(shorts.get() + 2 * size_t(i), &entry, 2);
    }
    mData = std::move(shorts);
    mType = IBT_16;
    return true;
}

bool oxIndexBuffer::swapIndexBuffer(oxIndexBuffer& other)
{
    if (isGPUResident() || other.isGPUResident())
        return false;
    noteCountChange();
    std::swap(mCount, other.mCount);
    std::swap(mOffset, other.mOffset);
    std::swap(mType, other.mType);
    std::swap(mData, other.mData);
    // The recorded sources go with the blocks; otherwise a buffer whose entries are out of core
    // would read back those of the other.
    swapFileInfos(other);
    return true;
}

oxDynamicLoadingResourceHandler* oxIndexBuffer::createHandler() const
{
    return new oxIndexBufferHandler(*this);
}

namespace {

using IndexBufferBuilders = detail::oxCPURequestBuilders<oxIndexBuffer, oxIndexBufferCPULoadRequest,
                                                         oxIndexBufferCPUDeleteRequest, oxIndexBufferHandler>;

} // namespace

bool oxIndexBuffer::RegisterRequests()
{
    // The identifiers are drawn once and kept, so registering again after UnregisterRequests
    // reuses them.
    if (msIndexBufferID == 0) {
        msIndexBufferID = GetNextResourceIdentifier();
        msIndexBufferHandlerID = GetNextHandlerIdentifier();
    }
    return IndexBufferBuilders::registerFor(msIndexBufferHandlerID);
}

bool oxIndexBuffer::UnregisterRequests()
{
    return msIndexBufferHandlerID != 0 && UnregisterRequestBuilder(msIndexBufferHandlerID);
}

oxRequestInterfaceForDynamicResource*
oxIndexBuffer::CreateIndexBufferCPULoadRequest(uint64_t resourceId, oxResourceRequestClientInterface* client,
                                               const oxDynamicLoadingResourceHandler* handler)
{
    return IndexBufferBuilders::loadById(resourceId, client, handler);
}

oxRequestInterfaceForDynamicResource*
oxIndexBuffer::CreateIndexBufferCPUDeleteRequest(uint64_t resourceId, oxResourceRequestClientInterface* client,
                                                 const oxDynamicLoadingResourceHandler* handler)
{
    return IndexBufferBuilders::deleteById(resourceId, client, handler);
}

oxRequestInterfaceForDynamicResource*
oxIndexBuffer::CreateIndexBufferCPULoadRequestResource(oxDynamicLoadingResource* resource,
                                                       oxResourceRequestClientInterface* client)
{
    return IndexBufferBuilders::loadFor(resource, client);
}

oxRequestInterfaceForDynamicResource*
oxIndexBuffer::CreateIndexBufferCPUDeleteRequestResource(oxDynamicLoadingResource* resource,
                                                         oxResourceRequestClientInterface* client)
{
    return IndexBufferBuilders::deleteFor(resource, client);
}

// A null target is filled with a new buffer; a target of another type is refused before anything
// in it changes. Without copy the clone gets count, offset and type but no entries.
bool oxIndexBuffer::CloneIndexBuffer(oxRttiInterface*& target, bool copy) const
{
    if (!target)
        target = new oxIndexBuffer;
    else if (!target->IsDerived(TYPE))
        return false;
    auto* clone = static_cast<oxIndexBuffer*>(target);
    oxObject::Clone(target);
    clone->mCount = mCount;
    clone->mOffset = mOffset;
    clone->mType = mType;
    if (!copy) {
        // Whatever the target held no longer matches the sizes it now declares.
        clone->replaceRawData(nullptr);
        return true;
    }

    // The scope must open before mData.get() is evaluated, since loading puts the block there, and
    // must last until the copy is made.
    const detail::oxCPUDataScope resident(this);
    clone->mData = detail::copyDataBlock(mData.get(), byteSize());
    return true;
}

bool oxIndexBuffer::Equals(const oxRttiInterface* other) const
{
    if (!other || !other->IsDerived(TYPE) || !oxObject::Equals(other))
        return false;
    const auto* buffer = static_cast<const oxIndexBuffer*>(other);
    // The cheap fields are compared first, so that buffers which differ in them, or are empty,
    // cost no read from disk.
    if (mCount != buffer->mCount || mOffset != buffer->mOffset || mType != buffer->mType)
        return false;
    if (byteSize() == 0)
        return true;

    const detail::oxCPUDataScope selfResident(this);
    const detail::oxCPUDataScope thatResident(buffer);
    // Entries that could not be brought into memory make the buffers unequal.
    return mData && buffer->mData && std::memcmp(mData.get(), buffer->mData.get(), byteSize()) == 0;
}

int64_t oxIndexBuffer::GetDiskUsed(const oxBaseStream& stream) const
{
    // The 12 bytes are count, type and offset. 100 entries of 4 bytes take 412 bytes beyond the
    // base part, 408 before the type was stored and 404 before the offset was too.
    int64_t size = oxObject::GetDiskUsed(stream) + 12 + int64_t(byteSize());
    if (!stream.IsVersionAtLeast(kOffsetVersion))
        size -= 4;
    if (!stream.IsVersionAtLeast(kTypeVersion))
        size -= 4;
    return size;
}

void oxIndexBuffer::Save(oxBaseStream& stream) const
{
    const detail::oxCPUDataScope resident(this);
    oxObject::Save(stream);
    stream.Write(int32_t(mCount));
    if (stream.IsVersionAtLeast(kTypeVersion))
        stream.Write(int32_t(mType));
    // The cast is needed because writing also records the block's new place in the buffer. The
    // type goes ahead of the entries, since Load needs the entry size to read them.
    detail::writeDataBlock(stream, *const_cast<oxIndexBuffer*>(this), mData.get(), byteSize(),
                           "oxIndexBuffer::Save: the entries of buffer", GetID());
    if (stream.IsVersionAtLeast(kOffsetVersion))
        stream.Write(int32_t(mOffset));
}

void oxIndexBuffer::Load(oxBaseStream& stream, oxLink* link)
{
    oxObject::Load(stream, link);
    becomeEmpty();
    mOffset = 0;

    int32_t count = 0;
    int32_t type = IBT_32;
    stream.Read(count);
    if (stream.IsVersionAtLeast(kTypeVersion))
        stream.Read(type);
    // Streams without a type hold 32-bit entries, the preset value; any stored value other than
    // IBT_32 is taken as 16-bit.
    mType = type == IBT_32 ? IBT_32 : IBT_16;
    // The count is checked against the rest of the stream before it sizes an allocation; on
    // refusal the buffer stays empty.
    if (!stream.CheckRemaining(count, uint64_t(GetEntrySize())))
        return;
    // Entries too large to hold are skipped with the offset, so that the
    // records after them still load.
    const bool holdable = fitsEntries(count, mType, "a stored size");
    const uint64_t bytes = uint64_t(count) * uint64_t(GetEntrySize());
    if (holdable) {
        noteCountChange();
        mCount = count;
    }

    // This must come directly before the entries are read or skipped, because the recorded
    // position is where a later read-back starts. The count is already set, so a buffer left out
    // of core still declares its size.
    storeStreamInfo(stream);
    const bool withOffset = stream.IsVersionAtLeast(kOffsetVersion);
    if (holdable && hasToLoad()) {
        mData = detail::readDataBlock(stream, uint32_t(bytes));
        if (withOffset)
            stream.Read(mOffset);
    } else {
        // The offset is skipped with the entries: a buffer left out of core
        // keeps the offset 0, as readers of such buffers expect.
        const uint64_t skip = bytes + (withOffset ? 4 : 0);
        if (stream.CheckRemaining(int64_t(skip), 1))
            stream.Skip(skip);
    }
    // After a failed read the block may be only partly filled, so block and count are dropped
    // together.
    if (stream.HasReadFailed())
        becomeEmpty();
}

} // namespace ox
