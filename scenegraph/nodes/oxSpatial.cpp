/*
 * Holds the placement, bound, dirty marks, culling mode and metadata that scene tree nodes have in
 * common. Marks climb the parent chain; a refresh then computes world transforms from the parent
 * downwards and carries bounds back towards the root. Two process-wide counters tell culling and
 * metadata readers that something has changed. Transforms and metadata sit in separate blocks made
 * on demand, so a node without them has only null pointers. For streams, Register comes before
 * Save, and Load before Link and PostLink, because each step leaves what the next one reads.
 */
#include "scenegraph/nodes/oxSpatial.h"

#include "scenegraph/bounds/oxCuller.h"
#include "scenegraph/bounds/oxLegacyBoundingVolume.h"
#include "scenegraph/core/detail/oxSmallObjectPool.h"
#include "scenegraph/metadata/oxMetadataInterface.h"
#include "scenegraph/states/oxGlobalState.h"
#include "scenegraph/stream/oxBaseStream.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <type_traits>

namespace ox {

OX_IMPLEMENT_RTTI(oxSpatial, "oxCore.oxSpatial", oxObject)
OX_IMPLEMENT_ABSTRACT_FACTORY(oxSpatial)

namespace {

// The major version is in the upper 16 bits and the minor in the lower: 0x5000C is 5.12, so
// kVersion512 + 1 below means 5.13.
constexpr uint32_t kVersion500 = 0x50000;
constexpr uint32_t kVersion501 = 0x50001;
constexpr uint32_t kVersion512 = 0x5000C;
constexpr uint32_t kVersion606 = 0x60006;
constexpr int kOldMetadataSlots = 10;

} // namespace

static_assert(std::is_trivially_copyable_v<oxBoundingVolume>, "bounds are compared byte by byte");

namespace {
// One counter for all scenes: a change anywhere drops every recorded walk
// (cullers walk the nodes until the scenes stand still again), but no change
// can be missed by a scene that a node left or joined. Nodes are built on
// loader threads too.
std::atomic<uint64_t> gCullingRevision{1};
// Kept apart from the culling counter, so that attaching metadata does not drop recorded walks.
std::atomic<uint64_t> gMetadataRevision{1};

void noteMetadataChange()
{
    gMetadataRevision.fetch_add(1, std::memory_order_relaxed);
}
} // namespace

struct oxSpatial::Extras {
    // Most nodes of a placed model carry their transforms here.
    OX_SMALL_OBJECT_POOLED
    oxGenericTransformation<float> local;
    // Derived from the parent by UpdateWorldData; an ignored or controlled node keeps the last
    // stored value.
    oxGenericTransformation<float> world;
};

// A count and the entries after it, in one block: nodes hold one or two
// entries, most often shared with the source of a copy, and a vector would
// cost a second block or three pointers in every node. The block comes from
// the scene objects' pool, like the node: every placed node has one, and
// the heap would give a list of one entry twice the 16 bytes it needs.
struct oxSpatial::Metadata {
    using Entry = oxPointer<oxMetadataInterface>;

    // count entries, each null until set.
    static std::unique_ptr<Metadata> make(size_t count)
    {
        static_assert(sizeof(Metadata) % alignof(Entry) == 0, "the entries follow the count without padding");
        void* block = detail::allocateSmallObject(bytesFor(count));
        auto* made = new (block) Metadata;
        std::uninitialized_value_construct_n(made->entries(), count);
        made->size = count;
        return std::unique_ptr<Metadata>(made);
    }
    // The entries lie behind the struct, not among its members, so they are destroyed explicitly.
    ~Metadata() { std::destroy_n(entries(), size); }
    // The block's size is known only from its count: the destructor runs
    // here, before the block goes back with that size.
    static void operator delete(Metadata* made, std::destroying_delete_t)
    {
        const size_t bytes = bytesFor(made->size);
        made->~Metadata();
        detail::freeSmallObject(made, bytes);
    }
    // With an 8-byte count and 8-byte pointers, one entry gives 8 + 8 = 16 bytes and two give 24.
    // Allocation and release must both use this figure.
    static size_t bytesFor(size_t count) { return sizeof(Metadata) + count * sizeof(Entry); }

    Entry* entries() { return reinterpret_cast<Entry*>(this + 1); }
    const Entry* entries() const { return reinterpret_cast<const Entry*>(this + 1); }
    std::span<const Entry> view() const { return {entries(), size}; }

    size_t size = 0;
};

oxSpatial::oxSpatial()
{
    noteCullingChange();
}

oxSpatial::~oxSpatial()
{
    // A recorded walk may still name this node, so its destruction has to move the counter too.
    noteCullingChange();
}

uint64_t oxSpatial::getCullingRevision()
{
    return gCullingRevision.load(std::memory_order_relaxed);
}

void oxSpatial::noteCullingChange()
{
    gCullingRevision.fetch_add(1, std::memory_order_relaxed);
}

void oxSpatial::setWorldBound(const oxBoundingVolume& bound)
{
    // Refreshing an unchanged scene rewrites every bound with its own value:
    // that must not throw away the recorded walks.
    if (std::memcmp(&bound, &mWorldBound, sizeof(oxBoundingVolume)) == 0)
        return;
    // Bytes can differ where values are equal, as with 0.0 and -0.0; that costs a needless
    // revision but never hides a change.
    noteCullingChange();
    mWorldBound = bound;
}

const oxGenericTransformation<float>& oxSpatial::identityTransform()
{
    static const oxGenericTransformation<float> identity;
    return identity;
}

oxSpatial::Extras& oxSpatial::editExtras()
{
    // New extras hold default transforms, the same value identityTransform gives, so making them
    // does not move the node.
    if (!mExtras)
        mExtras = std::make_unique<Extras>();
    return *mExtras;
}

// Views the live block: the span is void once setMetadata, clearAllMetadatas or Load replaces that
// block.
std::span<const oxPointer<oxMetadataInterface>> oxSpatial::metadata() const
{
    return mMetadata ? mMetadata->view() : std::span<const oxPointer<oxMetadataInterface>>();
}

const oxGenericTransformation<float>& oxSpatial::getLocalTransform() const
{
    return mExtras ? mExtras->local : identityTransform();
}

const oxGenericTransformation<float>& oxSpatial::getWorldTransform() const
{
    return mExtras ? mExtras->world : identityTransform();
}

void oxSpatial::assignTransforms(const oxGenericTransformation<float>& local,
                                 const oxGenericTransformation<float>& world)
{
    // Once extras exist, even the identity is written, or the old transforms would survive.
    if (!mExtras && local == identityTransform() && world == identityTransform())
        return;
    Extras& extras = editExtras();
    extras.local = local;
    extras.world = world;
}

// Marks first; the caller then writes through the returned reference, and the world transform
// follows only at the next update.
oxGenericTransformation<float>& oxSpatial::editLocalTransform(bool mark)
{
    if (mark)
        setDirty(0, true, false);
    return editExtras().local;
}

oxGenericTransformation<float>& oxSpatial::editWorldTransform(bool mark)
{
    if (mark)
        setDirty(0, true, false);
    return editExtras().world;
}

// Raises the bit of the new mode and sends the node's whole dirty set to its ancestors. Hiding a
// node whose dirty flags are 0x1 sends 0x1 | 0x10000 = 0x10001. Descendants are not marked.
void oxSpatial::setCullingMode(int mode)
{
    noteCullingChange();
    if (mode != getCullingMode()) {
        static constexpr uint32_t kBits[3] = {SF_CULLING_BY_BOUND, SF_CULLING_HIDDEN, SF_CULLING_SHOWN};
        if (mode >= 0 && mode <= 2) {
            mDirtyFlags |= kBits[mode];
            mUpdateFlags |= mDirtyFlags;
            if (mParent)
                mParent->setDirtyUp(mDirtyFlags);
        }
    }
    mStateBits = (mStateBits & ~kCullingMask) | (uint32_t(mode) & kCullingMask);
}

// An ignored node is left out of both the world transform update and the visible-set walk. Without
// mark, no dirty flag is raised for the change.
void oxSpatial::forceIgnore(bool ignore, bool mark, bool all)
{
    noteCullingChange();
    mStateBits = ignore ? (mStateBits | kIgnoreBit) : (mStateBits & ~kIgnoreBit);
    if (mark)
        setDirty(0, true, all);
}

void oxSpatial::setSpatialControlled(bool controlled)
{
    mStateBits = controlled ? (mStateBits | kControlledBit) : (mStateBits & ~kControlledBit);
}

// Climbs to the root without stopping at an ancestor that already has the bits, so a bit cleared
// higher up is set again.
void oxSpatial::setDirtyUp(uint32_t bits)
{
    for (oxSpatial* node = this; node; node = node->mParent)
        node->orFlags(bits);
}

// Sends the accumulated dirty flags upward, not only the new bits: a node at 0x1 given 0x40 passes
// on 0x41. setDirtyDown runs first, so that bits it raises on this node are included.
void oxSpatial::setDirty(uint32_t bits, bool down, bool all)
{
    if (down)
        setDirtyDown(all);
    mDirtyFlags |= bits;
    mUpdateFlags |= mDirtyFlags;
    if (mParent)
        mParent->setDirtyUp(mDirtyFlags);
}

// The base has neither bits of its own nor children. Overrides must raise the flags themselves,
// because setDirty drops the returned value.
uint32_t oxSpatial::setDirtyDown(bool)
{
    return 0;
}

void oxSpatial::Clean_Flags()
{
    mDirtyFlags = 0;
    mUpdateFlags = 0;
}

uint64_t oxSpatial::getMetadataRevision()
{
    return gMetadataRevision.load(std::memory_order_relaxed);
}

// Replaces the entry of the same type or inserts by ascending type. With types 3 and 7 present,
// adding 5 gives insertAt 1: 3 stays in slot 0, 5 takes slot 1 and 7 moves to slot 2.
void oxSpatial::setMetadata(oxMetadataInterface* metadata)
{
    if (!metadata)
        return;
    noteMetadataChange();
    const int32_t id = metadata->MetadataType;
    const size_t count = mMetadata ? mMetadata->size : 0;
    size_t insertAt = 0;
    for (size_t i = 0; i < count; ++i) {
        oxPointer<oxMetadataInterface>& entry = mMetadata->entries()[i];
        if (!entry)
            continue;
        if (entry->MetadataType == id) {
            entry = metadata;
            return;
        }
        if (entry->MetadataType < id)
            insertAt = i + 1;
    }
    // Entries are set a few times per node at most: the block is made again
    // at its new size rather than kept with room to spare.
    std::unique_ptr<Metadata> grown = Metadata::make(count + 1);
    for (size_t i = 0; i < count; ++i)
        grown->entries()[i < insertAt ? i : i + 1] = std::move(mMetadata->entries()[i]);
    grown->entries()[insertAt] = metadata;
    mMetadata = std::move(grown);
}

// Both nodes end up pointing at the same metadata objects. Without clearFirst, the target keeps
// its entries of other types. The self test matters, since clearing would empty the list being
// copied.
void oxSpatial::copyMdPtrToSpatial(oxSpatial* other, bool clearFirst) const
{
    if (!other || other == this)
        return;
    if (clearFirst)
        other->clearAllMetadatas();
    for (const oxPointer<oxMetadataInterface>& entry : metadata())
        if (entry)
            other->setMetadata(entry.get());
}

void oxSpatial::clearAllMetadatas()
{
    if (mMetadata)
        noteMetadataChange();
    mMetadata.reset();
}

// Counts slots, including those still null between Load and Link; getMetadata answers null for
// such a slot as well as for an index past the end.
uint32_t oxSpatial::getMetadataQuantity() const
{
    return uint32_t(metadata().size());
}

oxMetadataInterface* oxSpatial::getMetadata(uint32_t index) const
{
    const std::span<const oxPointer<oxMetadataInterface>> entries = metadata();
    return index < entries.size() ? entries[index].get() : nullptr;
}

oxMetadataInterface* oxSpatial::findMetadata(int32_t typeId) const
{
    for (const oxPointer<oxMetadataInterface>& entry : metadata())
        if (entry && entry->MetadataType == typeId)
            return entry.get();
    return nullptr;
}

// Expects the parent's world transform to be current, so updates must run from the root down.
void oxSpatial::UpdateWorldData()
{
    if (mStateBits & (kIgnoreBit | kControlledBit))
        return;
    const oxGenericTransformation<float>& parentWorld = mParent ? mParent->getWorldTransform() : identityTransform();
    // The identity under the identity stays the identity, stored nowhere.
    if (!mExtras && parentWorld == identityTransform())
        return;
    // An identity local under a moved parent needs extras too, as its world transform is then the
    // parent's. Existing extras are recomputed even under an identity parent, or a parent moved
    // back would leave a stale value.
    Extras& extras = editExtras();
    if (mParent)
        extras.world.Product(parentWorld, extras.local);
    else
        extras.world = extras.local;
}

void oxSpatial::UpdateWorldData_Flags()
{
    // The qualified call bypasses overrides of UpdateWorldData; a class that wants its own version
    // in the flagged pass must override this method as well.
    oxSpatial::UpdateWorldData();
}

void oxSpatial::UpdateGS(bool initiator)
{
    // The transform goes first because the bound is recomputed from it.
    UpdateWorldData();
    UpdateWorldBound();
    if (initiator && mParent) {
        mParent->UpdateWorldBound();
        // This starts at the parent of the node it is called on, which is why the direct parent is
        // updated separately.
        mParent->PropagateBoundToRoot();
    }
}

void oxSpatial::PropagateBoundToRoot()
{
    for (oxSpatial* node = mParent; node; node = node->mParent)
        node->UpdateWorldBound();
}

void oxSpatial::UpdateBS()
{
    UpdateWorldBound();
    if (mParent) {
        mParent->UpdateWorldBound();
        mParent->PropagateBoundToRoot();
    }
}

// World data takes precedence: flags 0x41 run only the first branch, which recomputes the bound as
// well. Both bits then leave mUpdateFlags, while mDirtyFlags is not touched here.
void oxSpatial::UpdateGS_Flags()
{
    if (mUpdateFlags & SF_WORLD_DATA) {
        UpdateWorldData_Flags();
        UpdateWorldBound();
    } else if (mUpdateFlags & SF_WORLD_BOUND) {
        // The bit came up from a descendant whose bound changed: follow the
        // marked path down first, or this bound would merge stale ones.
        UpdateMarkedBounds();
        UpdateWorldBound();
    }
    mUpdateFlags &= ~uint32_t(SF_WORLD_DATA | SF_WORLD_BOUND);
}

void oxSpatial::OnGetVisibleSet(oxCuller& culler, bool noCull, bool flag)
{
    const int mode = getCullingMode();
    if (isIgnored() || mode == CULLING_HIDDEN)
        return;
    // Saved because the test and the walk below may change it; the next sibling must start from
    // the state this node received.
    const uint32_t planeState = culler.GetPlaneState();
    // A shown node skips the bound test and turns noCull on for its subtree; a node culled by
    // bound passes on what it was given.
    if (noCull || mode == CULLING_SHOWN || culler.IsVisible(mWorldBound))
        GetVisibleSet(culler, mode == CULLING_SHOWN ? true : noCull, flag);
    culler.SetPlaneState(planeState);
}

void oxSpatial::setGlobalState(oxGlobalState*)
{}

oxGlobalState* oxSpatial::getGlobalState(int) const
{
    return nullptr;
}

int oxSpatial::getGlobalStateQuantity() const
{
    return 0;
}

// Finds or makes the node's record in the stream, so that Register and Save, or Load and Link,
// work on the same data. Null means a record of another type or a failed registration; callers go
// on without it.
oxRttiCustomSpatialInformation* oxSpatial::findOrCreateInformation(oxBaseStream& stream) const
{
    if (oxRttiCustomInformation* found = stream.getInformations(this))
        return dynamic_cast<oxRttiCustomSpatialInformation*>(found);
    auto created = std::make_unique<oxRttiCustomSpatialInformation>();
    if (!stream.registerInformations(this, created.get()))
        return nullptr;
    // Registration succeeded, so the stream takes over the record; after a failure the unique_ptr
    // still frees it.
    return created.release();
}

bool oxSpatial::Register(oxBaseStream& stream) const
{
    if (!oxObject::Register(stream))
        return false;
    if (!stream.IsVersionAtLeast(kVersion606)) {
        if (oxRttiCustomSpatialInformation* information = findOrCreateInformation(stream)) {
            // Made here and kept in the record, because Save must write the pointer of the very
            // object that was registered.
            information->mBoundingVolume = mWorldBound.createLegacyVolume();
            if (information->mBoundingVolume)
                information->mBoundingVolume->Register(stream);
            information->mGlobalStateCount = getGlobalStateQuantity();
            // Global-state indices count from 1 (geometry answers null for 0).
            for (int i = 1; i <= information->mGlobalStateCount; ++i)
                if (oxGlobalState* state = getGlobalState(i))
                    state->Register(stream);
        }
    }
    if (stream.IsVersionAtLeast(kVersion501))
        for (const oxPointer<oxMetadataInterface>& entry : metadata())
            if (entry)
                entry->Register(stream);
    return true;
}

// The order of writes is the record format: Load reads it back field by field and GetDiskUsed adds
// it up, so the three must change together.
void oxSpatial::Save(oxBaseStream& stream) const
{
    oxObject::Save(stream);
    stream.Write(getLocalTransform());
    stream.Write(getWorldTransform());
    stream.Write(int32_t(getCullingMode()));
    if (stream.IsVersionAtLeast(kVersion606)) {
        mWorldBound.writeToStream(stream);
    } else {
        const oxRttiCustomSpatialInformation* information =
            dynamic_cast<const oxRttiCustomSpatialInformation*>(stream.getInformations(this));
        stream.Write(false);
        stream.Write(false);
        stream.Write(static_cast<const oxRttiInterface*>(information ? information->mBoundingVolume.get() : nullptr));
        const int32_t count = information ? information->mGlobalStateCount : 0;
        stream.Write(count);
        for (int32_t i = 1; i <= count; ++i)
            stream.Write(static_cast<const oxRttiInterface*>(getGlobalState(i)));
    }
    // An empty list: Load reads this count and skips 8 bytes for each item.
    if (!stream.IsVersionAtLeast(kVersion512))
        stream.Write(int32_t(0));
    if (!stream.IsVersionAtLeast(kVersion501))
        stream.Write(0.0f);
    const std::span<const oxPointer<oxMetadataInterface>> entries = metadata();
    if (stream.IsVersionAtLeast(kVersion501) && !stream.IsVersionAtLeast(kVersion512 + 1)) {
        // Ten fixed slots; later entries do not fit the older record.
        for (int i = 0; i < kOldMetadataSlots; ++i)
            stream.Write(static_cast<const oxRttiInterface*>(i < int(entries.size()) ? entries[i].get() : nullptr));
    } else if (stream.IsVersionAtLeast(kVersion512 + 1)) {
        stream.Write(uint32_t(entries.size()));
        for (const oxPointer<oxMetadataInterface>& entry : entries)
            stream.Write(static_cast<const oxRttiInterface*>(entry.get()));
    }
}

int64_t oxSpatial::GetDiskUsed(const oxBaseStream& stream) const
{
    int64_t size = oxObject::GetDiskUsed(stream) + 130;
    if (stream.IsVersionAtLeast(kVersion606)) {
        size += mWorldBound.getDiskUsed(stream, (mStateBits & kBoxBoundBit) != 0);
    } else {
        const oxRttiCustomSpatialInformation* information =
            dynamic_cast<const oxRttiCustomSpatialInformation*>(stream.getInformations(this));
        // Two flag bytes, an 8-byte id and a 4-byte count make 14, then 8 for each global state:
        // two states give 30.
        size += 14 + 8 * (information ? information->mGlobalStateCount : 0);
    }
    if (!stream.IsVersionAtLeast(kVersion512))
        size += 4;
    if (!stream.IsVersionAtLeast(kVersion501))
        size += 4;
    // The ten slots take 80 bytes whatever they hold; from 5.13 on, three entries take 4 + 24 =
    // 28.
    if (stream.IsVersionAtLeast(kVersion501) && !stream.IsVersionAtLeast(kVersion512 + 1))
        size += 8 * kOldMetadataSlots;
    else if (stream.IsVersionAtLeast(kVersion512 + 1))
        size += 4 + 8 * int(metadata().size());
    return size;
}

void oxSpatial::Load(oxBaseStream& stream, oxLink* link)
{
    oxObject::Load(stream, link);
    noteCullingChange();
    oxGenericTransformation<float> local;
    oxGenericTransformation<float> world;
    stream.Read(local);
    stream.Read(world);
    assignTransforms(local, world);
    int32_t mode = 0;
    stream.Read(mode);
    // Stored directly, as setCullingMode would also raise dirty flags and mark the ancestors.
    mStateBits = (mStateBits & ~kCullingMask) | (uint32_t(mode) & kCullingMask);

    if (stream.IsVersionAtLeast(kVersion606)) {
        const bool box = mWorldBound.readFromStream(stream);
        mStateBits = box ? (mStateBits | kBoxBoundBit) : (mStateBits & ~kBoxBoundBit);
    } else {
        oxRttiCustomSpatialInformation* information = findOrCreateInformation(stream);
        bool ignored[2] = {false, false};
        stream.Read(2, ignored);
        oxRttiInterface* id = nullptr;
        stream.Read(id);
        // Link must resolve the ids in the order they are queued here: the bound, the global
        // states, then the metadata.
        stream.addObjectReference(link, id);
        int32_t count = 0;
        stream.Read(count);
        // A count refused at 8 bytes per id becomes zero before it is recorded, so Link does not
        // ask for links that were never queued.
        if (!stream.CheckRemaining(count, 8))
            count = 0;
        if (information)
            information->mGlobalStateCount = count;
        for (int32_t i = 0; i < count; ++i) {
            stream.Read(id);
            // Without a record to count them the link ids cannot be matched in Link.
            if (information)
                stream.addObjectReference(link, id);
        }
    }
    if (!stream.IsVersionAtLeast(kVersion512)) {
        int32_t count = 0;
        stream.Read(count);
        if (stream.CheckRemaining(count, 8))
            stream.Skip(uint64_t(count) * 8);
    }
    if (!stream.IsVersionAtLeast(kVersion501)) {
        float ignored = 0.0f;
        stream.Read(ignored);
    }
    uint32_t metadataCount = 0;
    if (stream.IsVersionAtLeast(kVersion501) && !stream.IsVersionAtLeast(kVersion512 + 1)) {
        metadataCount = kOldMetadataSlots;
    } else if (stream.IsVersionAtLeast(kVersion512 + 1)) {
        stream.Read(metadataCount);
        // Checked before the allocation, so that a damaged count does not decide the size of the
        // block.
        if (!stream.CheckRemaining(int64_t(metadataCount), 8))
            metadataCount = 0;
    }
    noteMetadataChange();
    // The slots stay null for now; their number tells Link how many ids were queued.
    mMetadata = metadataCount > 0 ? Metadata::make(metadataCount) : nullptr;
    for (uint32_t i = 0; i < metadataCount; ++i) {
        oxRttiInterface* id = nullptr;
        stream.Read(id);
        stream.addObjectReference(link, id);
    }
}

void oxSpatial::Link(oxBaseStream& stream, oxLink* link)
{
    oxObject::Link(stream, link);
    if (!stream.IsVersionAtLeast(kVersion606)) {
        noteCullingChange();
        mWorldBound.assign(stream.ResolveLink<oxLegacyBoundingVolume>(link));
        const oxRttiCustomSpatialInformation* information =
            dynamic_cast<const oxRttiCustomSpatialInformation*>(stream.getInformations(this));
        const int32_t count = information ? information->mGlobalStateCount : 0;
        for (int32_t i = 0; i < count; ++i)
            setGlobalState(stream.ResolveLink<oxGlobalState>(link));
    }
    if (stream.IsVersionAtLeast(kVersion501)) {
        const size_t count = metadata().size();
        // Gathered first, since clearing and setting replace the slots being counted. Rebuilding
        // through setMetadata sorts the entries, and unresolved ones are dropped; where two share
        // a type, the later one stays.
        std::vector<oxMetadataInterface*> found;
        found.reserve(count);
        for (size_t i = 0; i < count; ++i)
            if (oxMetadataInterface* entry = stream.ResolveLink<oxMetadataInterface>(link))
                found.push_back(entry);
        clearAllMetadatas();
        for (oxMetadataInterface* entry : found)
            setMetadata(entry);
    }
}

bool oxSpatial::PostLink()
{
    for (const oxPointer<oxMetadataInterface>& entry : metadata())
        if (entry)
            entry->updateMetaData(this);
    return true;
}

// Bounds and metadata are not compared here, so two equal nodes may differ in them.
bool oxSpatial::Equals(const oxRttiInterface* other) const
{
    if (!other || !other->IsDerived(TYPE) || !oxObject::Equals(other))
        return false;
    const oxSpatial* spatial = static_cast<const oxSpatial*>(other);
    return getLocalTransform().Equals(spatial->getLocalTransform()) &&
           getWorldTransform().Equals(spatial->getWorldTransform()) && getCullingMode() == spatial->getCullingMode();
}

// Copies into an existing target; null or an object of an unrelated type is refused before
// anything changes.
bool oxSpatial::Clone(oxRttiInterface*& target) const
{
    if (!target || !target->IsDerived(TYPE))
        return false;
    if (!oxObject::Clone(target))
        return false;
    oxSpatial* spatial = static_cast<oxSpatial*>(target);
    noteCullingChange();
    spatial->assignTransforms(getLocalTransform(), getWorldTransform());
    // Only the mode is copied; the target keeps its own group, leaf, live, ignore and control
    // bits.
    spatial->mStateBits = (spatial->mStateBits & ~kCullingMask) | (mStateBits & kCullingMask);
    spatial->mWorldBound.copyFrom(mWorldBound);
    spatial->mParent = nullptr;
    if (spatial != this) {
        noteMetadataChange();
        const std::span<const oxPointer<oxMetadataInterface>> entries = metadata();
        if (entries.empty()) {
            spatial->mMetadata.reset();
        } else {
            // The new block points at the same metadata objects, so an edit to one shows in both
            // nodes, while setMetadata on either node changes only that node's list.
            std::unique_ptr<Metadata> copy = Metadata::make(entries.size());
            std::copy(entries.begin(), entries.end(), copy->entries());
            spatial->mMetadata = std::move(copy);
        }
    }
    return true;
}

} // namespace ox
