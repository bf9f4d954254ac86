/*
 * Builds a new triangle mesh at a set offset from an existing one, by either of two routes.
 * remeshV2 hands the field to a dual octree and projects the vertices it gets back. remesh instead
 * descends a grid through remeshNode, which discards regions far from the input triangles and
 * passes single cells to meshVoxel; the cells append to one tEdgeVertices, whose edge map lets
 * neighbours share vertices. remesh then sorts feature triangles to the front, refines and
 * simplifies in passes, and copies the result into the input's vertex layout.
 */
#include "meshlib/core/detail/oxMeshAccess.h"
#include "meshlib/core/oxMeshProcessing.h"
#include "meshlib/distancefield/oxPotentialFromDF.h"
#include "meshlib/distancefield/oxSurfacicDistanceField.h"
#include "meshlib/dualoctree/oxDualOctree.h"
#include "meshlib/polygonize/oxSurfacePolygonizer.h"
#include "meshlib/simplification/oxQuadricErrorMetric.h"

#include "scenegraph/buffers/oxAttributes.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/core/oxPointer.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/geometry/oxTriMesh.h"
#include "system/oxTimer.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <set>
#include <utility>
#include <vector>

namespace ox {

namespace {

constexpr float kRemeshThird = 1.0f / 3.0f;
// Grid coordinates share a 64-bit edge key at 20 bits each, and a corner's
// coordinate reaches the cell count itself: the count stays below 2^20.
constexpr unsigned kLargestGrid = 1u << 20;

oxBBox vertexBox(const oxTriMesh& mesh)
{
    oxBBox box;
    const int vertices = detail::vertexCount(mesh);
    for (int v = 0; v < vertices; ++v)
        box.selfExpand(mesh.getVertexBuffer()->Position3(v));
    return box;
}

// Zero, negative, NaN and infinite offsets all fail: NaN loses the comparison, infinity passes it
// but not isfinite. Cell size and error bounds are multiples of the offset.
bool usableOffset(float offset)
{
    return offset > 0.0f && std::isfinite(offset);
}

} // namespace

// The octree gets a cube, not the mesh's own box: the longest side of the grown box serves all
// three axes around the same centre. Null comes back for unusable input or when the octree yields
// no mesh; zero iterations just skip the projection.
oxPointer<oxTriMesh> oxSurfacicDistanceField::remeshV2(unsigned iterations, float precision, unsigned maxLevel,
                                                       unsigned samplesPerVoxelEdge)
{
    if (!usableOffset(mOffset) || mRecords.empty()) {
        std::cout << "remeshing needs a mesh and a positive offset" << std::endl;
        return oxPointer<oxTriMesh>();
    }
    oxBBox box = vertexBox(*mMesh);
    box.selfGrow(1.5f * mOffset);
    oxBBox::tAxis axis;
    const float extent = box.getMaxExtent(axis);
    const Vec3 centre = box.getCenter(), half(extent * 0.5f, extent * 0.5f, extent * 0.5f);
    const oxBBox cube = oxBBox::Make(centre - half, centre + half);

    oxDualOctree octree;
    octree.setMaxLevel(maxLevel);
    octree.setPrecision(precision);
    octree.setNoSamplesPerVoxelEdge(samplesPerVoxelEdge);
    octree.setProgressNotifier(getProgressNotifier());
    std::cout << "init octree" << std::endl;
    oxTimer timer(true);
    const tPotentialFromDF adapter(this, -mOffset);
    octree.init(adapter, cube, 4);
    std::cout << "no evals: " << 0 << " in " << float(timer.getElapsedMs()) * 0.001f << "s" << std::endl;
    const bool normals = mMesh->getVertexBuffer()->GetAttributes().HasNormal();
    oxPointer<oxTriMesh> result(octree.mesh(adapter, normals));
    if (!result) {
        std::cout << "the octree gave no mesh" << std::endl;
        return result;
    }
    oxMeshProcessing::EraseComponentsWithInvertedNormals(*result);
    for (unsigned pass = 0; pass < iterations; ++pass) {
        if (pass == 0)
            std::cout << "\rprojection" << std::endl;
        projectToSurface(*result, *this, iterations, true, nullptr, 0);
    }
    std::cout << "done" << std::endl;
    return result;
}

// The cell count per axis is a power of two so that remeshNode can halve the cube down to single
// cells. iterations sets the number of refinement passes and is also handed to the optional
// projection.
oxPointer<oxTriMesh> oxSurfacicDistanceField::remesh(unsigned iterations, bool dualProjection)
{
    if (!usableOffset(mOffset) || mRecords.empty()) {
        std::cout << "remeshing needs a mesh and a positive offset" << std::endl;
        return oxPointer<oxTriMesh>();
    }
    oxBBox box = vertexBox(*mMesh);
    box.selfGrow(1.5f * mOffset);
    const float h = 0.8f * mOffset;
    oxBBox::tAxis axis;
    const float largest = box.getMaxExtent(axis);
    // Adding 0.5 before the cast rounds to the nearest count: a side of 10.4 with offset 1 gives
    // about 13.5, hence 13 cells. The check precedes the cast because converting an oversized
    // double is undefined; its negated form also stops NaN.
    const double cells = double(largest) / double(h) + 0.5;
    if (!(cells < double(kLargestGrid))) {
        std::cout << "remeshing grid too fine for the offset" << std::endl;
        return oxPointer<oxTriMesh>();
    }
    unsigned n = unsigned(cells);
    unsigned l = 1;
    // Copies the highest set bit into all lower ones, then adds one: 13 becomes 12, 15, then 16.
    // The decrement first keeps exact powers, so 16 stays 16. Zero must bypass this, as it would
    // wrap around and end as zero cells.
    if (n != 0) {
        --n;
        n |= n >> 1;
        n |= n >> 2;
        n |= n >> 4;
        n |= n >> 8;
        n |= n >> 16;
        l = n + 1;
    }
    // Rounding up can reach the limit although the earlier test passed: 600000 cells become
    // 1048576, or 2^20, and the far corner's coordinate would no longer fit the 20 bits of the
    // edge key.
    if (l >= kLargestGrid) {
        std::cout << "remeshing grid too fine for the offset" << std::endl;
        return oxPointer<oxTriMesh>();
    }
    const float half = float(l) * h * 0.5f;
    const Vec3 origin = box.getCenter() - Vec3(half, half, half);

    oxTimer timer(true);
    std::cout << "\rmeshing isosurface" << std::endl;
    tEdgeVertices edges;
    remeshNode(0, 0, 0, l, l, l, origin, h, edges, 0.0f, 1.0f);
    std::cout << "\rmarching cubes done in " << timer.getElapsedMs() << " ms" << std::endl;

    oxAttributes positionsOnly;
    positionsOnly.SetPositionChannels(3);
    auto* vertices = new oxVertexBuffer(positionsOnly, int(edges.vertices.size()));
    for (size_t v = 0; v < edges.vertices.size(); ++v)
        vertices->Position3(int(v)) = edges.vertices[v];
    auto* indices = new oxIndexBuffer(int(edges.indices.size()), oxIndexBuffer::IBT_32);
    for (size_t i = 0; i < edges.indices.size(); ++i)
        (*indices)[int(i)] = int(edges.indices[i]);
    oxPointer<oxTriMesh> result(new oxTriMesh(vertices, indices, false, -2));
    edges = tEdgeVertices();
    oxMeshProcessing::EraseComponentsWithInvertedNormals(*result);

    std::cout << "\rprojection" << std::endl;
    timer.snapTime();
    // Feature triangles: skinny ones lying on the surface stay as they are.
    std::vector<std::array<uint32_t, 3>> corners;
    detail::allCorners(*result, corners);
    std::vector<bool> feature(corners.size(), false);
    for (size_t t = 0; t < corners.size(); ++t) {
        const Vec3 p0 = detail::position(*result, corners[t][0]), p1 = detail::position(*result, corners[t][1]),
                   p2 = detail::position(*result, corners[t][2]);
        const float longest =
            std::max((p1 - p0).SquaredLength(), std::max((p2 - p1).SquaredLength(), (p0 - p2).SquaredLength()));
        // Height over longest edge, since the cross product's length is twice the area. An
        // equilateral triangle scores about 0.87; base 1 with height 0.05 scores 0.05 and is
        // skinny. Three coincident corners give 0/0, and the negated test below treats that NaN as
        // not skinny.
        const float quality = (p1 - p0).Cross(p2 - p0).Length() / longest;
        if (!(quality < 0.1f))
            continue;
        feature[t] = true;
        for (const Vec3& p : {p0, p1, p2})
            if (computePotential(p) + mOffset > 0.1f * mOffset)
                feature[t] = false;
    }
    {
        // Partitions the triangles in place, features first, so that one count can describe them
        // afterwards. Everything before front is a feature, everything from back on is not: flags
        // 0,1,0,1 swap triangles 0 and 3 and end as 1,1,0,0. The order within each group is not
        // kept.
        oxIndexBuffer& ib = *result->getIndexBuffer();
        size_t front = 0, back = corners.size();
        while (true) {
            while (front < back && feature[front])
                ++front;
            while (back > front && !feature[back - 1])
                --back;
            if (front >= back)
                break;
            --back;
            std::swap(corners[front], corners[back]);
            feature[front] = true;
            feature[back] = false;
            ++front;
        }
        for (size_t t = 0; t < corners.size(); ++t)
            for (int k = 0; k < 3; ++k)
                ib[int(3 * t) + k] = int(corners[t][size_t(k)]);
    }
    unsigned featureCount = unsigned(std::count(feature.begin(), feature.end(), true));

    std::cout << "\rlocal refinement" << std::endl;
    // The collapse limit is relative to the grown box's longest side, while threshold is a length
    // in mesh units. The latter shrinks by a quarter per pass: 0.11, 0.0825, then about 0.062 of
    // the offset.
    const float maxError = 0.2f * mOffset / largest;
    float threshold = 0.11f * mOffset;
    for (unsigned pass = 0; pass < iterations; ++pass) {
        std::cout << "\riteration " << pass << std::endl;
        detail::allCorners(*result, corners);
        std::vector<bool> refine(corners.size(), false);
        for (size_t t = 0; t < corners.size(); ++t) {
            const Vec3 centroid = (detail::position(*result, corners[t][0]) + detail::position(*result, corners[t][1]) +
                                   detail::position(*result, corners[t][2])) *
                                  kRemeshThird;
            Vec3 nearest;
            unsigned triangle;
            refine[t] = std::sqrt(findNearest(centroid, nearest, triangle)) > threshold;
        }
        threshold *= 0.75f;
        // Neither the feature triangles nor their neighbours across an edge.
        std::set<std::pair<uint32_t, uint32_t>> featureEdges;
        for (unsigned t = 0; t < featureCount && t < corners.size(); ++t) {
            refine[t] = false;
            const auto& c = corners[t];
            // Stored reversed, because a consistently wound neighbour runs along the shared edge
            // the other way: feature (5, 7, 9) stores (7, 5), which matches an edge of neighbour
            // (7, 5, 2).
            featureEdges.insert({c[1], c[0]});
            featureEdges.insert({c[2], c[1]});
            featureEdges.insert({c[0], c[2]});
        }
        for (size_t t = 0; t < corners.size(); ++t) {
            const auto& c = corners[t];
            if (featureEdges.count({c[0], c[1]}) || featureEdges.count({c[1], c[2]}) ||
                featureEdges.count({c[2], c[0]}))
                refine[t] = false;
        }
        std::vector<bool> created;
        // featureCount goes in by address, so the subdivision can change it; the loop below must
        // use the new value when it clears the features' flags, before the collapse receives
        // created.
        oxMeshProcessing::PartialMeshSubdivision(*result, refine, &created, &featureCount);
        for (unsigned t = 0; t < featureCount && t < created.size(); ++t)
            created[t] = false;
        std::cout << "\rprojection" << std::endl;
        std::cout << "\rlocal simplification" << std::endl;
        oxQuadricErrorMetric metric(0.002f);
        metric.maxSquaredError = 0.0f;
        oxMeshProcessing::GenericEdgeCollapse(*result, metric, 0, maxError, &created, getProgressNotifier());
        std::cout << "\rbackprojection" << std::endl;
    }
    if (dualProjection) {
        std::cout << "dual projection" << std::endl;
        // Positions are saved three per triangle, so corner 1 of triangle 2 sits at index 7. A
        // vertex shared by several features is saved repeatedly with the same value, so the order
        // of restoring does not matter. The projection must leave the vertex numbering alone for
        // this to work.
        detail::allCorners(*result, corners);
        const unsigned kept = std::min<unsigned>(featureCount, unsigned(corners.size()));
        std::vector<Vec3> saved;
        for (unsigned t = 0; t < kept; ++t)
            for (uint32_t v : corners[t])
                saved.push_back(detail::position(*result, v));
        projectToSurface(*result, *this, iterations, true, nullptr, 0);
        for (unsigned t = 0; t < kept; ++t)
            for (int k = 0; k < 3; ++k)
                result->getVertexBuffer()->Position3(int(corners[t][size_t(k)])) = saved[3 * t + unsigned(k)];
    }
    std::cout << "projection done in: " << timer.getElapsedMs() << " ms." << std::endl;

    const oxAttributes& layout = mMesh->getVertexBuffer()->GetAttributes();
    // current refers to the buffer that setVertexBuffer replaces, so all positions are copied
    // before the swap. Normals follow it because they belong in the new buffer.
    const oxVertexBuffer& current = *result->getVertexBuffer();
    auto* finalVertices = new oxVertexBuffer(layout, current.GetVertexQuantity());
    for (int v = 0; v < current.GetVertexQuantity(); ++v)
        finalVertices->Position3(v) = current.Position3(v);
    result->setVertexBuffer(finalVertices);
    if (layout.HasNormal())
        result->GenerateNormals();
    return result;
}

// Recurses over the cells from x0 up to but excluding x1, likewise in y and z. The range must be a
// cube with a power-of-two side, because x alone decides when a single cell is reached.
void oxSurfacicDistanceField::remeshNode(unsigned x0, unsigned y0, unsigned z0, unsigned x1, unsigned y1, unsigned z1,
                                         const Vec3& origin, float h, tEdgeVertices& edges, float progressStart,
                                         float progressEnd)
{
    const oxBBox box = oxBBox::Make(origin + Vec3(float(x0), float(y0), float(z0)) * h,
                                    origin + Vec3(float(x1), float(y1), float(z1)) * h);
    // A cell can hold part of the surface only if a triangle lies within one offset of it, so a
    // grown box without triangles ends the whole branch. The extra 1% leaves room for rounding.
    // meshVoxel still gets the ungrown box.
    oxBBox grown = box;
    grown.selfGrow(1.01f * mOffset);
    setProgressValue(progressStart);
    if (!triangleNearBox(grown))
        return;
    if (x0 + 1 >= x1) {
        meshVoxel(x0, y0, z0, box, edges);
        return;
    }
    const unsigned xm = (x0 + x1) / 2, ym = (y0 + y1) / 2, zm = (z0 + z1) / 2;
    const unsigned xs[2][2] = {{x0, xm}, {xm, x1}}, ys[2][2] = {{y0, ym}, {ym, y1}}, zs[2][2] = {{z0, zm}, {zm, z1}};
    // (x, y, z) halves, 0 lower, 1 upper.
    static const int kOrder[8][3] = {{0, 0, 0}, {0, 1, 0}, {0, 1, 1}, {0, 0, 1},
                                     {1, 0, 1}, {1, 0, 0}, {1, 1, 0}, {1, 1, 1}};
    const float step = (progressEnd - progressStart) * 0.125f;
    float start = progressStart;
    // Consecutive octants in this order differ in one axis only, so they share a face. For a range
    // of 0 to 16, {0, 1, 0} covers x 0 to 8, y 8 to 16 and z 0 to 8.
    for (const auto& o : kOrder) {
        remeshNode(xs[o[0]][0], ys[o[1]][0], zs[o[2]][0], xs[o[0]][1], ys[o[1]][1], zs[o[2]][1], origin, h, edges,
                   start, start + step);
        start += step;
    }
}

void oxSurfacicDistanceField::meshVoxel(unsigned x, unsigned y, unsigned z, const oxBBox& box,
                                        tEdgeVertices& edges) const
{
    float phi[8];
    Vec3 corner[8];
    unsigned mask = 0;
    for (unsigned c = 0; c < 8; ++c) {
        corner[c] = Vec3((c & 1) ? box.xMax() : box.xMin(), (c & 2) ? box.yMax() : box.yMin(),
                         (c & 4) ? box.zMax() : box.zMin());
        phi[c] = computePotential(corner[c]);
        if (phi[c] < 0.0f)
            mask |= 1u << c;
    }
    unsigned count = 0;
    const unsigned* edgeTable = nullptr;
    const int* row = oxSurfacePolygonizer::GetCubePolygonConfiguration(mask, count, edgeTable);
    int cache[12];
    std::fill(std::begin(cache), std::end(cache), -1);
    constexpr float kLargest = std::numeric_limits<float>::max();
    for (unsigned i = 0; i < 3 * count; ++i) {
        const int e = row[i];
        if (cache[e] < 0) {
            const unsigned c0 = edgeTable[2 * e], c1 = edgeTable[2 * e + 1];
            // The ends of a cell edge differ in one bit, which names the axis. In cell (2, 3, 4)
            // the edge from corner 2 to 3 gives (2, 4, 4) and axis 0; cell (2, 4, 4) gets the same
            // key from its edge 0 to 1 and reuses the vertex. The edge table has to name the same
            // end first in both cells.
            const unsigned bit = c0 ^ c1;
            const std::int64_t axisCode = bit == 1 ? 0 : (bit == 2 ? 1 : 2);
            const std::int64_t key = std::int64_t(x + (c0 & 1)) | (std::int64_t(y + ((c0 >> 1) & 1)) << 20) |
                                     (std::int64_t(z + ((c0 >> 2) & 1)) << 40) | (axisCode << 60);
            auto found = edges.edges.find(key);
            if (found == edges.edges.end()) {
                // An infinite potential would turn the interpolation into NaN, so the midpoint is
                // used. Otherwise the potential is taken as linear: -1 at c0 and 3 at c1 give (3 *
                // c0 + c1) / 4, a quarter of the way along.
                Vec3 p;
                if (std::isinf(phi[c0]) || std::isinf(phi[c1]))
                    p = (corner[c0] + corner[c1]) * 0.5f;
                else if (phi[c1] == phi[c0])
                    p = Vec3(kLargest, kLargest, kLargest);
                else
                    p = (corner[c0] * phi[c1] - corner[c1] * phi[c0]) / (phi[c1] - phi[c0]);
                const unsigned index = unsigned(edges.vertices.size());
                edges.vertices.push_back(p);
                found = edges.edges.emplace(key, index).first;
            }
            cache[e] = int(found->second);
        }
        edges.indices.push_back(unsigned(cache[e]));
    }
}

} // namespace ox
