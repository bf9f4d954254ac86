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
#include <memory>

namespace ctr {

namespace {

using Vec3 = Wm4::Vector3<float>;

struct EdgeRecord {
    uint32_t first;
    uint32_t second;
};

// Triangles between two reads of the cancel flag.
constexpr uint32_t kCancelBlock = 1000;

// Straight when the chord is perpendicular to every normal, within 2^-16 of its
// length. The test cannot see the crease bend, only the chord's tilt against
// the normals, which on a tessellated circle is the normal's in-plane part
// times half the turn per segment: under 1/1024 that flagged every segment of
// a ring with 450 segments between a flat cap and a 7.5-degree facet, and cut
// the ring into one line per segment. 2^-16 still leaves room for normals
// rounded to float, and keeps a ring's segments unflagged up to some 18000
// segments at a crease angle of 5 degrees.
bool isStraight(const Vec3& chord, const Vec3* normals, int count)
{
    const float tolerance = chord.Length() * 1.52587890625e-5f;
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
    const bool* cancelFlag = cancel ? cancel : &noCancel;
    // Another thread may set the flag during the extraction.
    auto cancelled = [cancelFlag] {
        return std::atomic_ref<bool>(*const_cast<bool*>(cancelFlag)).load(std::memory_order_relaxed);
    };
    const float threshold = std::cos(angleDegrees * Wm4::Math<float>::DEG_TO_RAD);
    if (vertices->GetAttributes().GetNormalChannels() < 1)
        return nullptr;

    const uint32_t triangles = uint32_t(indices->GetIndexQuantity()) / 3;
    const int* entries = indices->getData();
    const ox::oxVertexBuffer& buffer = *vertices;
    // Edges are matched and ordered by position: through the welded numbers,
    // whose order is the positions' order, they sort as plain integers.
    std::vector<uint32_t> weldedOf;
    std::vector<Vec3> positions;
    impl::weldPositions(buffer, entries, 3 * size_t(triangles), weldedOf, positions);
    if (cancelled())
        return nullptr;

    // Triangle edge r runs from corner r % 3 of triangle r / 3 to the next
    // corner; taken here from its lower to its higher position.
    const uint32_t edges = 3 * triangles;
    auto ends = [&](uint32_t r) {
        const uint32_t t = r / 3, e = r % 3;
        uint32_t a = uint32_t(entries[3 * t + e]), b = uint32_t(entries[3 * t + (e + 1) % 3]);
        if (weldedOf[b] < weldedOf[a])
            std::swap(a, b);
        return EdgeRecord{a, b};
    };
    // Edges bucketed by their lower position (a counting sort), each bucket
    // ordered by the higher position and then by edge number, so that a run of
    // equal edges keeps the triangles' order.
    std::vector<uint32_t> bucketStart(positions.size() + 1, 0);
    for (uint32_t block = 0; block < triangles; block += kCancelBlock) {
        const uint32_t end = 3 * std::min(triangles, block + kCancelBlock);
        for (uint32_t r = 3 * block; r < end; ++r)
            ++bucketStart[weldedOf[ends(r).first] + 1];
        if (cancelled())
            return nullptr;
    }
    for (size_t k = 1; k < bucketStart.size(); ++k)
        bucketStart[k] += bucketStart[k - 1];
    struct Slot {
        uint32_t higher;
        uint32_t edge;
        bool operator<(const Slot& o) const { return higher != o.higher ? higher < o.higher : edge < o.edge; }
    };
    std::unique_ptr<Slot[]> slots(new Slot[edges]);
    {
        std::vector<uint32_t> fill(bucketStart.begin(), bucketStart.end() - 1);
        for (uint32_t r = 0; r < edges; ++r) {
            const EdgeRecord e = ends(r);
            slots[fill[weldedOf[e.first]]++] = {weldedOf[e.second], r};
        }
    }
    for (size_t bucket = 0; bucket + 1 < bucketStart.size(); ++bucket) {
        Slot* const first = slots.get() + bucketStart[bucket];
        Slot* const last = slots.get() + bucketStart[bucket + 1];
        if (last - first > 16) {
            std::sort(first, last); // the centre of a fan
            continue;
        }
        // Most buckets hold the few edges leaving one position.
        for (Slot* i = first + 1; i < last; ++i) {
            const Slot slot = *i;
            Slot* j = i;
            for (; j > first && slot < *(j - 1); --j)
                *j = *(j - 1);
            *j = slot;
        }
    }

    std::vector<EdgeRecord> kept;
    std::vector<bool> straight;
    for (size_t bucket = 0; bucket + 1 < bucketStart.size(); ++bucket)
        for (uint32_t i = bucketStart[bucket], j; i < bucketStart[bucket + 1]; i = j) {
            const EdgeRecord head = ends(slots[i].edge);
            j = i + 1;
            while (j < bucketStart[bucket + 1] && slots[j].higher == slots[i].higher)
                ++j;
            const Vec3 p1 = buffer.Position3(int(head.first));
            const Vec3 p2 = buffer.Position3(int(head.second));
            Vec3 normals[4] = {buffer.Normal3(int(head.first)), buffer.Normal3(int(head.second))};
            int normalCount = 2;
            bool keep = true;
            if (j - i == 2) {
                const EdgeRecord other = ends(slots[i + 1].edge);
                normals[2] = buffer.Normal3(int(other.first));
                normals[3] = buffer.Normal3(int(other.second));
                normalCount = 4;
                keep = std::min(normals[0].Dot(normals[2]), normals[1].Dot(normals[3])) < threshold;
            }
            if (keep) {
                kept.push_back(head);
                straight.push_back(straightLineFlags && isStraight(p2 - p1, normals, normalCount));
            }
        }
    if (cancelled() || kept.empty())
        return nullptr;

    auto* set = new LineSegmentSet;
    ox::oxIndexBuffer* out = impl::newIndexBuffer(int(2 * kept.size()));
    int* outEntries = out->getData();
    for (size_t k = 0; k < kept.size(); ++k) {
        outEntries[2 * k] = int(kept[k].first);
        outEntries[2 * k + 1] = int(kept[k].second);
    }
    if (straightLineFlags) {
        const size_t words = (kept.size() + 31) / 32;
        set->mStraightLineFlags = std::make_unique<uint32_t[]>(words);
        for (size_t k = 0; k < kept.size(); ++k) {
            if (straight[k])
                set->mStraightLineFlags[k / 32] |= 1u << (k % 32);
        }
    }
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
    return GetCreaseEdgesFromMesh(mesh->getVertexBuffer(), mesh->getIndexBuffer(), mesh->getWorldTransform(), cancel,
                                  angleDegrees, straightLineFlags);
}

} // namespace ctr
