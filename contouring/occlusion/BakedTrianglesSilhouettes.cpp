/*
 * Finds the outline edges of each mesh's baked triangles and returns them as line sets over the
 * mesh's own vertices. Edges are given a form that does not depend on direction, sorted so that
 * equal ones sit together, and judged run by run. This relies on what initialize leaves:
 * counter-clockwise triangles, unclipped ones first in a mesh's range, and one record per clipped
 * piece.
 */
#include "contouring/occlusion/BakedTriangles.h"

#include "contouring/lines/LineSegmentSet.h"
#include "contouring/lines/detail/LineGeometry.h"

#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/geometry/oxTriMesh.h"
#include "system/oxParallelFor.h"

#include <algorithm>
#include <numeric>

namespace ctr {

namespace {

// Must match the record layout bakeMesh writes, as must the shifts by 26 below that read the edge
// flags.
constexpr uint32_t kTriangleMask = (1u << 26) - 1;

} // namespace

// Returns false when out is not empty, when the baked ranges do not fit the mesh list or when no
// triangle is stored; in the last two cases out may already hold null entries. True does not
// promise a set for each mesh: an entry stays null when no edge is kept.
bool BakedTriangles::computeSilhouetteEdges(std::vector<LineSegmentSet*>& out) const
{
    if (!out.empty())
        return false;
    out.assign(mMeshes.size(), nullptr);
    if (mMeshes.empty() || mFirstTriangle.size() != mMeshes.size() + 1)
        return false;
    uint32_t largest = 0;
    for (size_t k = 0; k < mMeshes.size(); ++k)
        largest = std::max(largest, mFirstTriangle[k + 1] - mFirstTriangle[k]);
    if (largest == 0)
        return false;

    // Meshes are independent but for shared vertex buffers: each group of
    // them on one thread, with scratch sized once per chunk for its largest mesh.
    const std::vector<std::vector<size_t>> groups = impl::groupsBySharedVertexBuffer(mMeshes);
    (void)ox::parallelFor(groups.size(), 4, [&](const ox::ParallelChunk& chunk) {
        uint32_t scratch = 0;
        for (size_t g = chunk.begin; g < chunk.end; ++g)
            for (size_t k : groups[g])
                scratch = std::max(scratch, mFirstTriangle[k + 1] - mFirstTriangle[k]);
        // Three edges per triangle and two ends per edge: 10 triangles need 60 ends, 30 direction
        // flags and 30 order entries.
        std::vector<uint32_t> ends(6 * size_t(scratch));
        std::vector<uint8_t> reversed(3 * size_t(scratch));
        std::vector<uint32_t> order(3 * size_t(scratch));
        std::vector<uint32_t> kept;
        for (size_t g = chunk.begin; g < chunk.end; ++g)
            for (size_t k : groups[g]) {
                const uint32_t first = mFirstTriangle[k];
                const uint32_t triangles = mFirstTriangle[k + 1] - first;
                if (triangles == 0)
                    continue;
                const uint32_t base = mFirstVertex[k];
                const std::vector<uint32_t>& records = mClipRecords[k];
                // Clipped pieces are the last ones in the range: with 10 triangles and 3 records
                // they start at 7.
                const uint32_t firstClipped = triangles - uint32_t(records.size());
                const uint32_t edges = 3 * triangles;
                for (uint32_t t = 0; t < triangles; ++t) {
                    const uint32_t* v = &mIndices[3 * size_t(first + t)];
                    // Edge 3t + s ends at vertex s: V2->V0, V0->V1, V1->V2.
                    const uint32_t from[3] = {v[2], v[0], v[1]};
                    const uint32_t to[3] = {v[0], v[1], v[2]};
                    for (uint32_t s = 0; s < 3; ++s) {
                        const uint32_t e = 3 * t + s;
                        // Putting the smaller grid position first gives an edge the same key
                        // whichever way it is travelled; the direction is kept apart in reversed.
                        const bool flip = mVertices[to[s]] < mVertices[from[s]];
                        reversed[e] = flip ? 1 : 0;
                        ends[2 * e] = flip ? to[s] : from[s];
                        ends[2 * e + 1] = flip ? from[s] : to[s];
                    }
                }
                std::iota(order.begin(), order.begin() + edges, 0u);
                // Stability keeps equal edges in edge order, so the head of a run is its lowest
                // number and an unclipped triangle stands for the run before any clipped piece.
                std::stable_sort(order.begin(), order.begin() + edges, [&](uint32_t l, uint32_t r) {
                    const BakedVertex& l0 = mVertices[ends[2 * l]];
                    const BakedVertex& r0 = mVertices[ends[2 * r]];
                    if (!(l0 == r0))
                        return l0 < r0;
                    return mVertices[ends[2 * l + 1]] < mVertices[ends[2 * r + 1]];
                });
                kept.clear();
                for (uint32_t i = 0; i < edges;) {
                    const uint32_t head = order[i];
                    const BakedVertex& a = mVertices[ends[2 * head]];
                    const BakedVertex& b = mVertices[ends[2 * head + 1]];
                    // As all triangles are counter-clockwise, two lying on either side of an edge
                    // travel it in opposite directions. Where the surface folds over, both lie on
                    // the same side and travel it the same way, so the edge is kept, once; so is
                    // an edge with a single triangle.
                    bool forward = false, backward = false;
                    uint32_t j = i;
                    for (; j < edges && mVertices[ends[2 * order[j]]] == a && mVertices[ends[2 * order[j] + 1]] == b;
                         ++j)
                        (reversed[order[j]] ? backward : forward) = true;
                    i = j;
                    // Travelled both ways: an inner edge of a surface facing one way.
                    if (forward && backward)
                        continue;
                    const uint32_t t = head / 3;
                    // Flag 0 marks a cut or a fan diagonal, which is no mesh edge. With
                    // firstClipped = 7, edge 22 is slot 1 of triangle 7, so its flag is at bit 28
                    // of record 0.
                    if (t >= firstClipped && ((records[t - firstClipped] >> (26 + 2 * (head % 3))) & 3u) == 0)
                        continue;
                    kept.push_back(head);
                }
                if (kept.empty())
                    continue;

                const ox::oxTriMesh* mesh = mMeshes[k];
                ox::oxIndexBuffer* indices = impl::newIndexBuffer(int(2 * kept.size()));
                int* pairs = indices->getData();
                for (size_t n = 0; n < kept.size(); ++n) {
                    const uint32_t e = kept[n];
                    const uint32_t t = e / 3;
                    if (t < firstClipped) {
                        // An unclipped triangle uses only mesh vertices, which were baked in mesh
                        // order from base, so subtracting base gives the mesh's own number.
                        pairs[2 * n] = int(ends[2 * e] - base);
                        pairs[2 * n + 1] = int(ends[2 * e + 1] - base);
                        continue;
                    }
                    // A clipped piece stands for its whole mesh edge.
                    const uint32_t record = records[t - firstClipped];
                    const uint32_t flag = (record >> (26 + 2 * (e % 3))) & 3u;
                    int a[3] = {0, 0, 0};
                    mesh->GetTriangle(int(record & kTriangleMask), a[0], a[1], a[2]);
                    // The flag is 1 to 3 here, as 0 was dropped above. Flag 2 gives corners a[1]
                    // and a[0].
                    pairs[2 * n] = a[flag - 1];
                    pairs[2 * n + 1] = a[(flag + 1) % 3];
                }
                auto* set = new LineSegmentSet;
                // The set shares the mesh's vertex buffer, which is why the pairs hold mesh vertex
                // numbers. It needs the mesh's world transform to land in the same place.
                set->setVertexBuffer(mesh->getVertexBuffer());
                set->setIndexBuffer(indices);
                set->editLocalTransform(true) = mesh->getWorldTransform();
                set->editWorldTransform(true) = mesh->getWorldTransform();
                set->UpdateMS(true, false, -2);
                out[k] = set;
            }
    });
    return true;
}

} // namespace ctr
