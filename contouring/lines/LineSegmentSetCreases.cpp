/*
 * Extracts the feature edges of an indexed triangle list as line segments. A triangle gives three
 * edges, their ends put in position order, and sorting by position brings the copies of a shared
 * edge together even where the triangles name different vertices for it. A run of two copies is
 * kept only if its normals diverge enough at one end; a run of any other length is kept
 * regardless. The kept edges become index pairs over the mesh's own vertex buffer, with the
 * straight-line test done on the same normals.
 */
#include "contouring/lines/LineSegmentSet.h"

#include "contouring/lines/detail/LineGeometry.h"

#include "platform/wm4/Wm4Math.h"
#include "scenegraph/buffers/oxAttributes.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/geometry/oxTriMesh.h"
#include "scenegraph/math/oxGenericTransformation.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace ctr {

namespace {

using Vec3 = Wm4::Vector3<float>;

// Vertex numbers of one triangle's edge; the position of first is never greater than that of
// second.
struct EdgeRecord {
    uint32_t first;
    uint32_t second;
};

// Triangles between two reads of the cancel flag.
constexpr uint32_t kCancelBlock = 1000;

// Straight when the chord is perpendicular to every normal, within 1/1024 of its length.
bool isStraight(const Vec3& chord, const Vec3* normals, int count)
{
    // A zero-length chord gives tolerance 0, which the strict comparison cannot meet, so it is not
    // straight; the negated form rejects NaN too. A chord of length 2 allows dot products below
    // 2/1024, about 0.00195.
    const float tolerance = chord.Length() * 0.0009765625f;
    for (int i = 0; i < count; ++i) {
        if (!(std::fabs(chord.Dot(normals[i])) < tolerance))
            return false;
    }
    return true;
}

} // namespace

LineSegmentSet* LineSegmentSet::GetCreaseEdgesFromMesh(ox::oxVertexBuffer* vertices, const ox::oxIndexBuffer* indices,
                                                      const ox::oxGenericTransformation<float>& transform,
                                                      const bool* cancel, float angleDegrees, bool straightLineFlags)
{
    if (!vertices || !indices)
        return nullptr;
    const bool noCancel = false;
    // A null flag is replaced by a local false, so the polling below needs no null test.
    const bool* cancelFlag = cancel ? cancel : &noCancel;
    // Another thread may set the flag during the extraction.
    auto cancelled = [cancelFlag] {
        return std::atomic_ref<bool>(*const_cast<bool*>(cancelFlag)).load(std::memory_order_relaxed);
    };
    // Angles are compared as cosines, which needs unit normals. With 30 degrees the threshold is
    // about 0.866: normals 40 degrees apart give 0.766, below it, and the edge is kept.
    const float threshold = std::cos(angleDegrees * Wm4::Math<float>::DEG_TO_RAD);
    if (vertices->GetAttributes().GetNormalChannels() < 1)
        return nullptr;

    const uint32_t triangles = uint32_t(indices->GetIndexQuantity()) / 3;
    const int* entries = indices->getData();
    const ox::oxVertexBuffer& buffer = *vertices;
    std::vector<EdgeRecord> records(size_t(triangles) * 3);
    for (uint32_t block = 0; block < triangles; block += kCancelBlock) {
        const uint32_t end = std::min(triangles, block + kCancelBlock);
        for (uint32_t t = block; t < end; ++t) {
            const uint32_t corner[3] = {uint32_t(entries[3 * t]), uint32_t(entries[3 * t + 1]),
                                        uint32_t(entries[3 * t + 2])};
            for (int e = 0; e < 3; ++e) {
                uint32_t a = corner[e], b = corner[(e + 1) % 3];
                // Neighbouring triangles usually run along their common edge in opposite
                // directions; ordering the ends makes both records compare equal.
                if (impl::pointLess(buffer.Position3(int(b)), buffer.Position3(int(a))))
                    std::swap(a, b);
                records[3 * size_t(t) + e] = {a, b};
            }
        }
        if (cancelled())
            return nullptr;
    }

    std::sort(records.begin(), records.end(), [&buffer](const EdgeRecord& l, const EdgeRecord& r) {
        const Vec3 l1 = buffer.Position3(int(l.first)), r1 = buffer.Position3(int(r.first));
        if (!impl::pointEqual(l1, r1))
            return impl::pointLess(l1, r1);
        return impl::pointLess(buffer.Position3(int(l.second)), buffer.Position3(int(r.second)));
    });

    std::vector<EdgeRecord> kept;
    std::vector<bool> straight;
    for (size_t i = 0; i < records.size();) {
        const EdgeRecord& head = records[i];
        const Vec3 p1 = buffer.Position3(int(head.first));
        const Vec3 p2 = buffer.Position3(int(head.second));
        size_t j = i + 1;
        while (j < records.size() && impl::pointEqual(buffer.Position3(int(records[j].first)), p1) &&
               impl::pointEqual(buffer.Position3(int(records[j].second)), p2))
            ++j;
        Vec3 normals[4] = {buffer.Normal3(int(head.first)), buffer.Normal3(int(head.second))};
        int normalCount = 2;
        bool keep = true;
        if (j - i == 2) {
            const EdgeRecord& other = records[i + 1];
            normals[2] = buffer.Normal3(int(other.first));
            normals[3] = buffer.Normal3(int(other.second));
            normalCount = 4;
            // Both records have their ends in position order, so normals 0 and 2 belong to one
            // point and 1 and 3 to the other. The smaller dot product decides: a crease at one end
            // is enough.
            keep = std::min(normals[0].Dot(normals[2]), normals[1].Dot(normals[3])) < threshold;
        }
        if (keep) {
            kept.push_back(head);
            straight.push_back(straightLineFlags && isStraight(p2 - p1, normals, normalCount));
        }
        i = j;
    }
    if (cancelled() || kept.empty())
        return nullptr;

    // Allocation starts after the last null return, so no exit has to free a set or a buffer.
    auto* set = new LineSegmentSet;
    ox::oxIndexBuffer* out = impl::newIndexBuffer(int(2 * kept.size()));
    int* outEntries = out->getData();
    for (size_t k = 0; k < kept.size(); ++k) {
        outEntries[2 * k] = int(kept[k].first);
        outEntries[2 * k + 1] = int(kept[k].second);
    }
    if (straightLineFlags) {
        // Rounded up to whole words: 33 edges take 2, and edge 33 would be bit 1 of word 1. The
        // array starts zeroed, so just the straight edges need writing.
        const size_t words = (kept.size() + 31) / 32;
        set->mStraightLineFlags = std::make_unique<uint32_t[]>(words);
        for (size_t k = 0; k < kept.size(); ++k) {
            if (straight[k])
                set->mStraightLineFlags[k / 32] |= 1u << (k % 32);
        }
    }
    // The kept entries are numbers in this buffer, so it must be the one the edges were read from.
    set->setVertexBuffer(vertices);
    set->setIndexBuffer(out);
    set->editLocalTransform(true) = transform;
    set->editWorldTransform(true) = transform;
    set->UpdateMS(true, false, -2);
    return set;
}

LineSegmentSet* LineSegmentSet::GetCreaseEdgesFromMesh(const ox::oxTriMesh* mesh, const bool* cancel,
                                                      float angleDegrees, bool straightLineFlags)
{
    if (!mesh)
        return nullptr;
    // The mesh's world transform becomes both the local and the world transform of the set, which
    // therefore lies where the mesh does without a parent.
    return GetCreaseEdgesFromMesh(mesh->getVertexBuffer(), mesh->getIndexBuffer(), mesh->getWorldTransform(), cancel,
                                  angleDegrees, straightLineFlags);
}

} // namespace ctr
