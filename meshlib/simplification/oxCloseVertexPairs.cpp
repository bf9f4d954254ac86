/*
 * Finds vertex pairs closer than a tolerance relative to the mesh's largest extent, without
 * comparing every vertex with every other. Each of eight passes hashes the vertices' grid cells,
 * sorts the indices by hash and measures distances only within runs of equal hashes. Pairs from
 * all passes gather in the caller's set, which is not cleared first.
 */
#include "meshlib/core/detail/oxMeshAccess.h"
#include "meshlib/core/oxMeshProcessing.h"
#include "meshlib/core/oxRadixSort.h"

#include "addons/box/oxBBox.h"
#include "system/oxProgressNotifier.h"

#include <cmath>
#include <vector>

namespace ox {

namespace {

uint32_t mix(uint32_t byte)
{
    return 0xBADFACE1u + byte * 0xDEADBEEFu;
}

uint32_t hashCoordinate(uint32_t c)
{
    uint32_t h = mix(c & 0xFFu);
    h ^= h >> 13;
    for (int shift : {8, 16}) {
        const uint32_t t = mix((c >> shift) & 0xFFu);
        h ^= (((t >> 8) ^ h) >> 5) ^ t;
    }
    const uint32_t t = mix(c >> 24);
    h ^= (h >> 5) ^ (t ^ (t >> 13));
    h ^= h >> 5;
    return h;
}

uint32_t rotateRight(uint32_t v, int n)
{
    return (v >> n) | (v << (32 - n));
}

uint32_t rotateLeft(uint32_t v, int n)
{
    return (v << n) | (v >> (32 - n));
}

uint32_t hashCell(int64_t x, int64_t y, int64_t z)
{
    // The rotations tell the axes apart: with a plain XOR, cells (1, 2, 3) and (3, 2, 1) would
    // hash alike, and equal x and y would cancel out.
    return rotateRight(hashCoordinate(uint32_t(z)), 7) ^ rotateLeft(hashCoordinate(uint32_t(y)), 11) ^
           hashCoordinate(uint32_t(x));
}

} // namespace

void oxMeshProcessing::FindCloseVertexPairs(const oxTriMesh& mesh, std::set<std::pair<uint32_t, uint32_t>>& pairs,
                                            float relativeTolerance, oxProgressNotifierInterface* progress)
{
    if (detail::refusesMeshInput(mesh, "Close vertex pairs"))
        return;
    const int count = detail::vertexCount(mesh);
    if (count < 2)
        return;
    oxBBox box;
    for (int v = 0; v < count; ++v)
        box.selfExpand(detail::position(mesh, uint32_t(v)));
    oxBBox::tAxis axis = 0;
    const float extent = box.getMaxExtent(axis);
    const float epsilon = relativeTolerance * extent;
    // A zero or negative tolerance, or a mesh that is one point, finds
    // nothing: the distance test is strict, and the cells would divide by 0.
    if (!(epsilon > 0.0f) || !std::isfinite(epsilon))
        return;
    const float cell = 2.0f * epsilon;
    // Both sides scale with the extent, so this turns away relative tolerances below about 5e-8.
    // Cell indices stay near ten million at most, well within the 32 bits hashCell keeps.
    if (extent > cell * 10000000.0f)
        return;
    if (progress)
        progress->resetNotifier();

    const float epsilon2 = epsilon * epsilon;
    std::vector<unsigned> hashes(static_cast<size_t>(count)), order(static_cast<size_t>(count)), scratch(static_cast<size_t>(count));
    for (int pass = 0; pass < 8; ++pass) {
        // Eight grids, each shifted by half a cell along another set of
        // axes: two points closer than epsilon share a cell in one of them.
        const Wm4::Vector3<float> origin(box.getMinPoint().X() - ((pass & 1) ? epsilon : 0.0f),
                                         box.getMinPoint().Y() - ((pass & 2) ? epsilon : 0.0f),
                                         box.getMinPoint().Z() - ((pass & 4) ? epsilon : 0.0f));
        for (int v = 0; v < count; ++v) {
            const Wm4::Vector3<float> p = detail::position(mesh, uint32_t(v)) - origin;
            // The origin is never above the box's minimum, so the cast rounds down. With epsilon 1
            // and cells of 2, offsets 1.9 and 2.1 fall in cells 0 and 1; shifted by 1 they are 2.9
            // and 3.1, both in cell 1.
            hashes[size_t(v)] = hashCell(int64_t(p.X() / cell), int64_t(p.Y() / cell), int64_t(p.Z() / cell));
        }
        const unsigned* sorted = radixSortIndices(hashes.data(), order.data(), scratch.data(), unsigned(count));
        for (int start = 0; start < count;) {
            const unsigned hash = hashes[sorted[start]];
            if (progress)
                progress->setCurrentStepProgress(double(float(start) * 0.125f / float(count) + float(pass) * 0.125f));
            int end = start + 1;
            while (end < count && hashes[sorted[end]] == hash)
                ++end;
            // Different cells can share a hash, so a run only proposes pairs and the distance
            // decides.
            for (int i = start + 1; i < end; ++i) {
                const uint32_t a = sorted[i];
                const Wm4::Vector3<float> pa = detail::position(mesh, a);
                for (int j = start; j < i; ++j) {
                    const uint32_t b = sorted[j];
                    if (a == b)
                        continue;
                    // With the smaller index first, a pair met again in another pass is the same
                    // key, and the set keeps it once.
                    if ((pa - detail::position(mesh, b)).SquaredLength() < epsilon2)
                        pairs.emplace(std::min(a, b), std::max(a, b));
                }
            }
            start = end;
        }
    }
}

} // namespace ox
