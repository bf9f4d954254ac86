/*
 * Holds the basic operations of a line set, whose index buffer names two vertices per segment, and
 * the helpers that build and prepare such sets. The buffer helpers return unfilled storage that
 * newSetLike joins to a source's transforms and style. Grouping and welding prepare mesh data, the
 * one for work on several threads, the other for comparing vertices by number instead of by
 * position.
 */
#include "contouring/lines/LineSegmentSet.h"

#include "contouring/lines/detail/LineGeometry.h"

#include "scenegraph/buffers/oxAttributes.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/geometry/oxTriMesh.h"
#include "system/oxParallelSort.h"

#include <algorithm>
#include <unordered_map>

namespace ctr {

namespace impl {

ox::oxVertexBuffer* newPositionBuffer(int count)
{
    ox::oxAttributes layout;
    layout.SetPositionChannels(3);
    // Every caller writes every vertex: zeroing first would only add a serial pass.
    auto* buffer = new ox::oxVertexBuffer(layout, count, ox::oxUnfilled);
    buffer->setResourceState(ox::oxDynamicLoadingResource::DRS_UNCONTROLLED);
    return buffer;
}

// The entries start out undefined, so the caller has to write all of them before they are read.
ox::oxIndexBuffer* newIndexBuffer(int count)
{
    auto* buffer = new ox::oxIndexBuffer(count, ox::oxIndexBuffer::IBT_32, ox::oxUnfilled);
    buffer->setResourceState(ox::oxDynamicLoadingResource::DRS_UNCONTROLLED);
    return buffer;
}

// Clip data and hidden intervals are not carried over, since they belong to the segments of the
// source and the new index buffer has its own. The vertices must be in the source's model space,
// as its transforms are copied.
LineSegmentSet* newSetLike(const LineSegmentSet& source, ox::oxVertexBuffer* vertices, ox::oxIndexBuffer* indices)
{
    auto* set = new LineSegmentSet;
    set->setVertexBuffer(vertices);
    set->setIndexBuffer(indices);
    set->editLocalTransform(true) = source.getLocalTransform();
    set->editWorldTransform(true) = source.getWorldTransform();
    set->setColor(source.getColor());
    set->setWidth(source.getWidth());
    return set;
}

// Each mesh index lands in exactly one group, null meshes included. Buffers A, B, A and a null
// mesh give the groups {0, 2}, {1} and {3}.
std::vector<std::vector<size_t>> groupsBySharedVertexBuffer(const std::vector<const ox::oxTriMesh*>& meshes)
{
    std::vector<std::vector<size_t>> groups;
    std::unordered_map<const ox::oxVertexBuffer*, size_t> groupOf;
    for (size_t k = 0; k < meshes.size(); ++k) {
        const ox::oxVertexBuffer* buffer = meshes[k] ? meshes[k]->getVertexBuffer() : nullptr;
        if (!buffer) {
            groups.push_back({k});
            continue;
        }
        // The size is the number the next group would get; it is stored only if the buffer is new,
        // and the group is then added at once to match.
        const auto [slot, added] = groupOf.emplace(buffer, groups.size());
        if (added)
            groups.emplace_back();
        groups[slot->second].push_back(k);
    }
    return groups;
}

// Numbers the distinct positions among the vertices that entries names; each entry must be a valid
// vertex number. If vertices 0 and 2 share a position that sorts after that of vertex 1, weldedOf
// becomes {1, 0, 1} with two positions. Unnamed vertices keep 0, which is also a real number, so
// it does not mark them.
void weldPositions(const ox::oxVertexBuffer& vertices, const int* entries, size_t count,
                   std::vector<uint32_t>& weldedOf, std::vector<Wm4::Vector3<float>>& positions)
{
    const uint32_t vertexCount = uint32_t(std::max(0, vertices.GetVertexQuantity()));
    weldedOf.assign(vertexCount, 0);
    positions.clear();
    // The named vertices with their positions side by side: the sort compares
    // neighbours in memory instead of gathering from the buffer.
    struct Named {
        Wm4::Vector3<float> p;
        uint32_t v;
    };
    std::vector<uint8_t> named(vertexCount, 0);
    std::vector<Named> sorted;
    sorted.reserve(std::min(size_t(vertexCount), count));
    for (size_t i = 0; i < count; ++i) {
        const uint32_t v = uint32_t(entries[i]);
        if (!named[v]) {
            named[v] = 1;
            sorted.push_back({vertices.Position3(int(v)), v});
        }
    }
    // Equal positions by vertex number: a weld of 0 and -0 then keeps the
    // lowest-numbered vertex's bits whatever order the sort found them in.
    ox::parallelSort(sorted, [](const Named& l, const Named& r) {
        if (!pointEqual(l.p, r.p))
            return pointLess(l.p, r.p);
        return l.v < r.v;
    });
    for (const Named& n : sorted) {
        // Comparing with the last position is enough, because the sort has put equal ones next to
        // each other.
        if (positions.empty() || !pointEqual(n.p, positions.back()))
            positions.push_back(n.p);
        weldedOf[n.v] = uint32_t(positions.size() - 1);
    }
}

} // namespace impl

LineSegmentSet::LineSegmentSet() : ox::oxLine(0, 0, false)
{}

LineSegmentSet::~LineSegmentSet() = default;

uint32_t LineSegmentSet::getSegmentQuantity() const
{
    const ox::oxIndexBuffer* indices = getIndexBuffer();
    return indices ? uint32_t(indices->GetIndexQuantity()) / 2 : 0;
}

bool LineSegmentSet::Clone(ox::oxRttiInterface*& target) const
{
    if (!target)
        target = new LineSegmentSet;
    auto* set = dynamic_cast<LineSegmentSet*>(target);
    if (!set)
        return false;
    if (!ox::oxLine::Clone(target))
        return false;
    // The flags are not copied; the target's own are dropped, even when a set is cloned onto
    // itself.
    set->mStraightLineFlags.reset();
    if (set != this) {
        set->mOcclusionIntervals = mOcclusionIntervals;
        set->mClipData = mClipData;
    }
    return true;
}

} // namespace ctr
