/*
 * Flattens a scene subtree into a depth-first array and replays the culling walk from it. build
 * visits nodes through open, which appends an entry for each node it keeps, and fills in a group's
 * end indices once its children are recorded. replay scans the entries in order, tests each box
 * against the planes still undecided, and jumps to an entry's end to leave out a subtree. Plane
 * state inherited from enclosing groups is saved on mFrames and restored when the scan passes
 * their end.
 */
#include "scenegraph/bounds/detail/oxCullingRecord.h"

#include "scenegraph/bounds/oxCuller.h"
#include "scenegraph/geometry/oxBaseGeometry.h"
#include "scenegraph/nodes/oxNode.h"

#include <cmath>

namespace ox::detail {

void oxCullingRecord::clear()
{
    mEntries.clear();
    mGeometry.clear();
    mRoot = nullptr;
    mRevision = 0;
    mBuilt = false;
}

bool oxCullingRecord::open(oxSpatial* spatial)
{
    const int mode = spatial ? spatial->getCullingMode() : oxSpatial::CULLING_HIDDEN;
    if (!spatial || spatial->isIgnored() || mode == oxSpatial::CULLING_HIDDEN)
        return false;
    Entry entry{};
    const oxBoundingVolume& bound = spatial->getWorldBound();
    if (bound.isValid()) {
        const Wm4::Vector3<float> center = bound.getCenter();
        const Wm4::Vector3<float> extent = bound.getExtent();
        for (int k = 0; k < 3; ++k) {
            entry.center[k] = center[k];
            entry.extent[k] = extent[k];
        }
    } else {
        entry.flags |= kNoBound;
    }
    if (mode == oxSpatial::CULLING_SHOWN)
        entry.flags |= kShown;
    // Final for a leaf or live entry, which spans only itself; build overwrites end and
    // geometryEnd for a group after its children.
    entry.end = uint32_t(mEntries.size()) + 1;
    entry.geometryBegin = entry.geometryEnd = uint32_t(mGeometry.size());
    entry.spatial = spatial;
    bool group = false;
    // A live group gets a single entry and open returns false, so build doesn't descend: its own
    // GetVisibleSet has to reach the children at replay.
    if (spatial->isCullingLive() || (!spatial->isMarkedGroup() && !spatial->isCullingLeaf())) {
        entry.flags |= kLive;
    } else if (spatial->isMarkedGroup()) {
        entry.flags |= kPlain;
        group = true;
    } else {
        entry.flags |= kInsert | kPlain;
        mGeometry.push_back(static_cast<oxBaseGeometry*>(spatial));
        entry.geometryEnd = uint32_t(mGeometry.size());
    }
    mEntries.push_back(entry);
    return group;
}

void oxCullingRecord::build(oxSpatial* root, uint64_t revision)
{
    clear();
    // Explicit stack: a deep assembly must not deepen the call stack further
    // than the node walk itself does.
    struct Open {
        const oxNode* node;
        uint32_t entry;
        int next;
    };
    std::vector<Open> stack;
    if (open(root)) {
        stack.push_back({static_cast<const oxNode*>(root), 0, 0});
        stack.back().node->prefetchChildrenForCulling();
    }
    while (!stack.empty()) {
        Open& top = stack.back();
        if (top.next < top.node->mChildCount) {
            oxSpatial* child = top.node->mChildren[size_t(top.next++)].get();
            const uint32_t index = uint32_t(mEntries.size());
            // Copied out of top because the push_back below may reallocate the stack and leave
            // that reference dangling.
            const uint32_t parent = top.entry;
            if (open(child)) {
                const auto* group = static_cast<const oxNode*>(child);
                stack.push_back({group, index, 0});
                // A skipped child appends nothing, so index equals the size and the parent keeps
                // kPlain; a live child takes the flag away.
                group->prefetchChildrenForCulling();
            } else if (index < mEntries.size() && !(mEntries[index].flags & kPlain)) {
                mEntries[parent].flags &= ~kPlain;
            }
            continue;
        }
        Entry& entry = mEntries[top.entry];
        entry.end = uint32_t(mEntries.size());
        entry.geometryEnd = uint32_t(mGeometry.size());
        const bool plain = (entry.flags & kPlain) != 0;
        stack.pop_back();
        // Each closing group passes the loss of kPlain one level up, so a live entry at any depth
        // reaches all its ancestors.
        if (!plain && !stack.empty())
            mEntries[stack.back().entry].flags &= ~kPlain;
    }
    mRoot = root;
    mRevision = revision;
    mBuilt = true;
}

void oxCullingRecord::replay(oxCuller& culler, bool flag)
{
    std::vector<oxRenderableSpatial*>& visible = culler.GetVisibleSet();
    const Wm4::Plane3<float>* planes = culler.GetPlanes();
    const int quantity = culler.GetPlaneQuantity();
    // One bit per plane: six planes give 0x3F. Shifting by 32 would be undefined, hence the
    // separate case.
    const uint32_t used = quantity >= 32 ? 0xFFFFFFFFu : (1u << quantity) - 1u;
    // The same arithmetic as the bound's box side test, with the absolute
    // normals taken once per frame instead of once per node and plane.
    float absNormal[oxCuller::kMaxPlanes][3];
    for (int p = 0; p < quantity; ++p)
        for (int k = 0; k < 3; ++k)
            absNormal[p][k] = std::fabs(planes[p].Normal[k]);

    const Entry* entries = mEntries.data();
    oxRenderableSpatial* const* geometry = mGeometry.data();
    const uint32_t count = uint32_t(mEntries.size());
    uint32_t state = 0xFFFFFFFFu;
    bool noCull = false;
    mFrames.clear();
    for (uint32_t i = 0; i < count;) {
        // A loop, because several nested groups can end at the same index; the last one popped
        // restores the outermost state.
        while (!mFrames.empty() && i >= mFrames.back().end) {
            state = mFrames.back().planeState;
            noCull = mFrames.back().noCull;
            mFrames.pop_back();
        }
        const Entry& entry = entries[i];
        const bool shown = (entry.flags & kShown) != 0;
        uint32_t inner = state;
        if (!noCull && !shown && !(entry.flags & kNoBound) && (inner & used) != 0) {
            bool culled = false;
            for (int p = quantity - 1; p >= 0; --p) {
                const uint32_t bit = 1u << p;
                if (!(inner & bit))
                    continue;
                const Wm4::Vector3<float>& n = planes[p].Normal;
                const float distance =
                    n[0] * entry.center[0] + n[1] * entry.center[1] + n[2] * entry.center[2] - planes[p].Constant;
                const float radius = absNormal[p][0] * entry.extent[0] + absNormal[p][1] * entry.extent[1] +
                                     absNormal[p][2] * entry.extent[2];
                // With a radius of 2, a distance of 5 puts the box wholly on the positive side and
                // the subtree stops testing this plane; -5 culls the subtree; 1 straddles, so
                // children test it again.
                if (distance >= radius) {
                    inner &= ~bit;
                } else if (distance <= -radius) {
                    culled = true;
                    break;
                }
            }
            if (culled) {
                i = entry.end;
                continue;
            }
        }
        const bool below = noCull || shown;
        if (entry.flags & kLive) {
            // The live node starts with the planes its ancestors left undecided, as it would in
            // the node walk.
            culler.SetPlaneState(inner);
            entry.spatial->GetVisibleSet(culler, below, flag);
            i = entry.end;
            continue;
        }
        if ((entry.flags & kPlain) && (below || (inner & used) == 0)) {
            // Nothing below is tested any more and nothing below is live.
            visible.insert(visible.end(), geometry + entry.geometryBegin, geometry + entry.geometryEnd);
            i = entry.end;
            continue;
        }
        if (entry.flags & kInsert)
            visible.push_back(geometry[entry.geometryBegin]);
        // Only entries with children save a frame. It holds the state outside the group, while
        // inner and below apply until end is reached.
        if (entry.end > i + 1) {
            mFrames.push_back({entry.end, state, noCull});
            state = inner;
            noCull = below;
        }
        ++i;
    }
    culler.SetPlaneState(0xFFFFFFFFu);
}

} // namespace ox::detail
