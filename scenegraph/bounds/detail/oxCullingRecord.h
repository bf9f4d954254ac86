#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ox {
class oxCuller;
class oxRenderableSpatial;
class oxSpatial;
} // namespace ox

namespace ox::detail {

// A culling walk of one subtree, flattened in depth-first order: what the walk
// reads of each node (box, culling mode, kind) sits in one contiguous array
// with the extent of its subtree, and each subtree's geometry in one
// contiguous run. A frame then reads the entries it needs in order instead of
// chasing every node through the heap, and a subtree whose box needs no more
// plane tests hands over its geometry in one copy.
//
// Hidden and ignored subtrees are left out; nodes whose walk depends on more
// than their children and bound (level-of-detail nodes, unknown kinds) are kept
// as live entries whose own visible-set operation runs at replay. The record is
// only as good as the culling revision it was built at: the culler checks it
// before every replay.
class oxCullingRecord {
public:
    void build(oxSpatial* root, uint64_t revision);
    bool matches(const oxSpatial* root, uint64_t revision) const
    {
        return mBuilt && mRoot == root && mRevision == revision;
    }
    void clear();
    // Appends to the culler's visible set what the node walk would, in the
    // same order, for the culler's current planes; leaves the plane state at
    // all ones, as the walk does.
    void replay(oxCuller& culler, bool flag);

    size_t entryCount() const { return mEntries.size(); }

private:
    enum : uint32_t {
        kShown = 0x1,   // culling mode "always drawn": subtree entered untested
        kInsert = 0x2,  // geometry: inserts itself
        kLive = 0x4,    // its own visible-set operation runs at replay
        kNoBound = 0x8, // invalid or empty bound: straddles every plane
        kPlain = 0x10,  // no live entry in the subtree: its geometry run is all of it
    };
    struct Entry {
        float center[3];
        float extent[3];
        uint32_t end; // one past the subtree's last entry
        uint32_t flags;
        uint32_t geometryBegin;
        uint32_t geometryEnd;
        oxSpatial* spatial;
    };
    struct Frame {
        uint32_t end;
        uint32_t planeState;
        bool noCull;
    };

    // Appends the entry of spatial unless the walk skips it; answers whether
    // it is a group whose children follow.
    bool open(oxSpatial* spatial);

    std::vector<Entry> mEntries;
    std::vector<oxRenderableSpatial*> mGeometry;
    std::vector<Frame> mFrames;
    const oxSpatial* mRoot = nullptr;
    uint64_t mRevision = 0;
    bool mBuilt = false;
};

} // namespace ox::detail
