#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/bounds/oxBoundingVolume.h"
#include "scenegraph/core/oxObject.h"
#include "scenegraph/core/oxPointer.h"
#include "scenegraph/core/oxRttiCustomInformation.h"
#include "scenegraph/math/oxGenericTransformation.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace ox {

class oxCuller;
class oxGlobalState;
class oxLegacyBoundingVolume;
class oxMetadataInterface;

// Dirty and update bits of scene nodes. The set is open: other libraries pass
// further bits through setDirty, and the spatial stores and propagates them
// without reading them.
enum SpatialFlagsEnum : uint32_t {
    SF_WORLD_DATA = 0x1,
    SF_LIGHT = 0x2,
    SF_CAMERA_NODE = 0x4,
    SF_GEOMETRY = 0x8,
    SF_CAMERA = 0x10,
    SF_WORLD_BOUND = 0x40,
    SF_CAMERA_NODE_ALL = 0x80,
    SF_CONTROLLER = 0x100,
    SF_LIGHT_NODE = 0x800,
    SF_MATERIAL = 0x1000,
    SF_ALL = 0x2000,
    SF_CUT_PLANE = 0x4000,
    SF_CULLING_HIDDEN = 0x10000,
    SF_CULLING_BY_BOUND = 0x20000,
    SF_CULLING_SHOWN = 0x40000,
};

// Record a stream attaches to a spatial while it saves or loads a version
// older than 6.06, where the bound is a separate legacy object.
struct OX_SCENEGRAPH_API oxRttiCustomSpatialInformation : oxRttiCustomInformation {
    oxRttiCustomSpatialInformation() = default;
    oxRttiCustomSpatialInformation(const oxRttiCustomSpatialInformation&) = default;
    oxRttiCustomSpatialInformation& operator=(const oxRttiCustomSpatialInformation&) = default;
    ~oxRttiCustomSpatialInformation() override = default;

    oxPointer<oxLegacyBoundingVolume> mBoundingVolume;
    int32_t mGlobalStateCount = 0;
};

// Abstract base of everything that has a place in the scene tree: parent,
// local and world transforms, world bound, dirty flags, culling mode and the
// metadata attached to the node. Not thread-safe: one thread at a time edits,
// updates and culls a tree.
class OX_SCENEGRAPH_API oxSpatial : public oxObject {
    OX_DECLARE_RTTI
public:
    enum CullingMode { CULLING_BY_BOUND = 0, CULLING_HIDDEN = 1, CULLING_SHOWN = 2 };

    ~oxSpatial() override;

    const oxSpatial* getParent() const { return mParent; }
    oxSpatial* editParent() { return mParent; }
    // Stores the pointer only; group nodes keep it right.
    void setParent(oxSpatial* parent) { mParent = parent; }

    // Both are the identity until one is edited or loaded as something else;
    // no node stores the identity: most nodes of a large scene never move,
    // and every byte of a node is touched fresh on each load.
    const oxGenericTransformation<float>& getLocalTransform() const;
    const oxGenericTransformation<float>& getWorldTransform() const;
    static const oxGenericTransformation<float>& identityTransform();
    // With mark, the node is first marked as by setDirty(0, true, false).
    oxGenericTransformation<float>& editLocalTransform(bool mark);
    oxGenericTransformation<float>& editWorldTransform(bool mark);
    const oxBoundingVolume& getWorldBound() const { return mWorldBound; }
    // Counts as a change for culling whether or not the caller then writes;
    // setWorldBound counts only a bound that differs.
    oxBoundingVolume& editWorldBound()
    {
        noteCullingChange();
        return mWorldBound;
    }
    void setWorldBound(const oxBoundingVolume& bound);

    int getCullingMode() const { return int(mStateBits & kCullingMask); }
    void setCullingMode(int mode);
    bool isIgnored() const { return (mStateBits & kIgnoreBit) != 0; }
    // True for group nodes (oxNode and derived).
    bool isMarkedGroup() const { return (mStateBits & kGroupBit) != 0; }
    // True for geometry, whose walk inserts the node itself and nothing else.
    bool isCullingLeaf() const { return (mStateBits & kLeafBit) != 0; }
    // True for groups whose walk reads more than their children (level of
    // detail): a culler must call their visible-set operation every frame.
    bool isCullingLive() const { return (mStateBits & kLiveBit) != 0; }

    // Moves on every change, to any spatial, of what a culling walk reads:
    // world bounds, culling modes, forced-ignore flags, group child slots, and
    // spatials made or destroyed. A culler keeps a recorded walk only while
    // it stands still; it never moves back, so an equal value means no change.
    static uint64_t getCullingRevision();
    void forceIgnore(bool ignore, bool mark, bool all);
    bool isSpatialControlled() const { return (mStateBits & kControlledBit) != 0; }
    void setSpatialControlled(bool controlled);

    uint32_t getDirtinessFlags() const { return mDirtyFlags; }
    uint32_t getUpdateFlags() const { return mUpdateFlags; }
    void setDirty(uint32_t bits, bool down, bool all);
    void setDirtyUp(uint32_t bits);
    virtual void Clean_Flags();
    // Drops bits from the accumulated flags once an engine has refreshed them.
    void clearUpdateFlags(uint32_t bits) { mUpdateFlags &= ~bits; }
    // ORs the node kind's own bits (and a group's subtree) into the flags and
    // answers the dirty flags.
    virtual uint32_t setDirtyDown(bool all);

    // Metadata, sorted by ascending type id, at most one per id.
    void setMetadata(oxMetadataInterface* metadata);
    // Moves whenever any spatial's set of metadata objects changes, so that
    // whoever keeps copies of what the metadata says knows when to read again;
    // it never moves back.
    static uint64_t getMetadataRevision();
    void copyMdPtrToSpatial(oxSpatial* other, bool clearFirst) const;
    void clearAllMetadatas();
    uint32_t getMetadataQuantity() const;
    oxMetadataInterface* getMetadata(uint32_t index) const;
    // The metadata object of that type id, null when none.
    oxMetadataInterface* findMetadata(int32_t typeId) const;

    // Update passes: world transforms downward, bounds upward.
    void UpdateGS(bool initiator);
    void UpdateBS();
    void UpdateGS_Flags();
    virtual void UpdateWorldData();
    virtual void UpdateWorldData_Flags();
    virtual void UpdateWorldBound() = 0;

    // Culling entry the culler calls on every node.
    void OnGetVisibleSet(oxCuller& culler, bool noCull, bool flag);
    // Asks for the lines a culling walk reads of this spatial, so that a group
    // fetches all its children at once instead of one after the other.
    void prefetchForCulling() const
    {
        __builtin_prefetch(this);
        __builtin_prefetch(reinterpret_cast<const char*>(&mWorldBound) + sizeof(mWorldBound) - 1);
    }
    // A class below a group or geometry class that overrides this calls
    // markCullingLive in its constructors: cullers replay recorded walks of
    // plain groups and geometry without calling it.
    virtual void GetVisibleSet(oxCuller& culler, bool noCull, bool flag) = 0;

    // Spatials keep no global state; geometry does.
    virtual void setGlobalState(oxGlobalState* state);
    virtual oxGlobalState* getGlobalState(int index) const;
    virtual int getGlobalStateQuantity() const;

    void Load(oxBaseStream& stream, oxLink* link) override;
    void Link(oxBaseStream& stream, oxLink* link) override;
    bool PostLink() override;
    bool Register(oxBaseStream& stream) const override;
    void Save(oxBaseStream& stream) const override;
    int64_t GetDiskUsed(const oxBaseStream& stream) const override;
    bool Equals(const oxRttiInterface* other) const override;
    bool Clone(oxRttiInterface*& target) const override;

protected:
    oxSpatial();
    void PropagateBoundToRoot();
    // ORs bits into both flag words.
    void orFlags(uint32_t bits)
    {
        mDirtyFlags |= bits;
        mUpdateFlags |= bits;
    }
    // The bound-form flag that reading a bound answers (it decides the size of
    // records from 6.06 to 6.27); geometry keeps the flag of its model bound here.
    bool hasBoxBoundForm() const { return (mStateBits & kBoxBoundBit) != 0; }
    void setBoxBoundForm(bool box) { mStateBits = box ? (mStateBits | kBoxBoundBit) : (mStateBits & ~kBoxBoundBit); }
    // Set once by the group node class: lets a culling walk tell groups from
    // leaves by the line it reads anyway, without a call through the vtable.
    void markAsGroup() { mStateBits |= kGroupBit; }
    void markAsCullingLeaf() { mStateBits |= kLeafBit; }
    void markCullingLive() { mStateBits |= kLiveBit; }
    // Called by every path that changes what a culling walk reads.
    static void noteCullingChange();
    // Brings the bounds of the marked descendants up to date before this
    // node's own bound is recomputed; a leaf has none.
    virtual void UpdateMarkedBounds() {}

private:
    // What few nodes have: transforms other than the identity.
    struct Extras;
    // The metadata entries, kept apart from the transforms: every copy of a
    // placed node has both, and without the entries the two transforms fill
    // a slot of the small-object pool exactly.
    struct Metadata;
    Extras& editExtras();
    std::span<const oxPointer<oxMetadataInterface>> metadata() const;
    // Stores both unless they are the identity and none is stored yet.
    void assignTransforms(const oxGenericTransformation<float>& local, const oxGenericTransformation<float>& world);

    static constexpr uint32_t kCullingMask = 0x3;
    static constexpr uint32_t kIgnoreBit = 0x4;
    static constexpr uint32_t kControlledBit = 0x8;
    static constexpr uint32_t kBoxBoundBit = 0x10;
    static constexpr uint32_t kGroupBit = 0x20;
    static constexpr uint32_t kLeafBit = 0x40;
    static constexpr uint32_t kLiveBit = 0x80;

    oxRttiCustomSpatialInformation* findOrCreateInformation(oxBaseStream& stream) const;

    // What a culling walk reads of every node comes first, beside the vtable
    // pointer: the walk touches the whole tree each frame, mostly from memory.
    uint32_t mStateBits = 0;
    oxBoundingVolume mWorldBound;
    oxSpatial* mParent = nullptr;
    std::unique_ptr<Extras> mExtras;
    std::unique_ptr<Metadata> mMetadata;
    uint32_t mDirtyFlags = SF_WORLD_DATA;
    uint32_t mUpdateFlags = SF_WORLD_DATA;
};

} // namespace ox
