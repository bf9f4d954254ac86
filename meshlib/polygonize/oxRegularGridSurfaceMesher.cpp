/*
 * Builds a triangle mesh of a point-set surface by sampling its potential at grid nodes and
 * looking for sign changes. The points' box, widened by their sizes, fixes a cubic grid, and the
 * cells holding points get the first sign masks. Cells are then added breadth-first across faces
 * whose corners differ in sign, until no new one turns up. The collected cells give triangles
 * whose vertices are shared through grid-edge keys, and bisection along each edge places the
 * vertices. One packed cell or node key ties these steps together, and node potentials are cached
 * under it from the first mask to the bisection.
 */
#include "meshlib/polygonize/oxRegularGridSurfaceMesher.h"

#include "meshlib/core/oxRadixSort.h"
#include "meshlib/core/oxRadixSortByKey.h"
#include "meshlib/pointset/oxPointSetQuery.h"
#include "meshlib/pointset/oxPointSetSurface.h"

#include "scenegraph/buffers/oxAttributes.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/geometry/oxGeometry.h"

#include "platform/wm4/Wm4Vector3.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <iostream>
#include <limits>
#include <map>
#include <unordered_map>
#include <vector>

namespace ox {

namespace {

using Vec3 = Wm4::Vector3<float>;

constexpr std::uint32_t kAxisBits = 10;
constexpr std::uint32_t kAxisMask = (1u << kAxisBits) - 1u;

// Corners of faces -x, +x, -y, +y, -z, +z in a cell's sign mask, and the
// key step to the cell across each.
constexpr std::uint8_t kGridFaceMasks[6] = {0x55, 0xAA, 0x33, 0xCC, 0x0F, 0xF0};
constexpr std::int64_t kGridFaceSteps[6] = {-1, 1, -(1 << 10), 1 << 10, -(1 << 20), 1 << 20};

// Each coordinate must be below 1024, or its upper bits run into the next axis. (3, 2, 1) packs to
// 3 + 2 * 1024 + 1 * 1048576 = 1050627, so the keys use 30 bits and order cells by z, then y, then
// x.
std::uint32_t gridKey(std::uint32_t x, std::uint32_t y, std::uint32_t z)
{
    return x | y << kAxisBits | z << (2 * kAxisBits);
}

std::uint32_t gridCoordinate(std::uint32_t key, int axis)
{
    return (key >> (kAxisBits * std::uint32_t(axis))) & kAxisMask;
}

// The layout matches that of a full mesh, so a caller can treat the empty result like any other.
oxGeometry* emptyGridMesh()
{
    oxAttributes layout;
    layout.SetPositionChannels(3);
    layout.SetNormalChannels(3);
    return new oxGeometry(new oxVertexBuffer(layout, 0), new oxIndexBuffer(0, oxIndexBuffer::IBT_32), false, -2);
}

// The grid of one meshing: n cells per axis over the cube of side f around
// c. Node coordinates stop at the last cell's lower side, so that every key
// fits its 10 bits; the last layer of cells is flat on its upper side.
struct tGrid {
    std::uint32_t n;
    std::uint32_t last;
    Vec3 centre;
    float extent;

    // Coordinates count in cells from the cube's lower corner and may be fractional. With n = 128,
    // x = 64 lies at the centre and x = 10.5 in the middle of cell 10.
    Vec3 position(float x, float y, float z) const
    {
        const float k = float(n);
        return Vec3(centre.X() + (x / k - 0.5f) * extent, centre.Y() + (y / k - 0.5f) * extent,
                    centre.Z() + (z / k - 0.5f) * extent);
    }
    Vec3 nodePosition(std::uint32_t key) const
    {
        return position(float(gridCoordinate(key, 0)), float(gridCoordinate(key, 1)), float(gridCoordinate(key, 2)));
    }
    // Bits 0, 1 and 2 of the corner number step along x, y and z. With last = 127, corner 1 of a
    // cell at x = 127 would be node 128 and is pulled back to 127, the node of corner 0.
    std::uint32_t cornerKey(std::uint32_t cell, unsigned corner) const
    {
        return gridKey(std::min(gridCoordinate(cell, 0) + (corner & 1u), last),
                       std::min(gridCoordinate(cell, 1) + ((corner >> 1) & 1u), last),
                       std::min(gridCoordinate(cell, 2) + ((corner >> 2) & 1u), last));
    }
};

} // namespace

// mSurface is dereferenced at once and must not be null; a point set without vertices is fine and
// gives the empty mesh.
oxGeometry* oxRegularGridSurfaceMesher::computeMesh()
{
    const oxVertexBuffer* points = mSurface->getPointSet()->getVertices();
    const int count = points ? points->GetVertexQuantity() : 0;
    if (count <= 0)
        return emptyGridMesh();

    tGrid grid;
    grid.n = 1u << std::clamp(mDepth, 1u, kAxisBits);
    grid.last = grid.n - 1u;
    const float inf = std::numeric_limits<float>::infinity();
    // Starting from an inverted infinite box lets the first point set both bounds without a
    // special case.
    Vec3 lo(inf, inf, inf), hi(-inf, -inf, -inf);
    for (int i = 0; i < count; ++i) {
        const Vec3 p = points->Position3(i);
        const float* size = points->PSizeTuple(i);
        // Points without a size attribute count as radius 0; otherwise the box takes in the whole
        // ball around the point, not just its centre.
        const float r = size ? *size : 0.0f;
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], p[k] - r);
            hi[k] = std::max(hi[k], p[k] + r);
        }
    }
    grid.centre = (lo + hi) * 0.5f;
    // The longest side is used for all axes, so the cells are cubes. The test below is written as
    // a negated comparison so that a NaN extent is turned away together with zero and negative
    // ones.
    grid.extent = std::max({hi.X() - lo.X(), hi.Y() - lo.Y(), hi.Z() - lo.Z()});
    // One point without a size spans nothing to lay a grid over.
    if (!(grid.extent > 0.0f) || !std::isfinite(grid.extent))
        return emptyGridMesh();

    // Seed cells: the distinct cells holding a point, in key order.
    const size_t pointCount = size_t(count);
    std::vector<unsigned> keys(pointCount), order(pointCount), scratch(pointCount);
    const float scale = float(grid.n) / grid.extent;
    for (int i = 0; i < count; ++i) {
        const Vec3 p = points->Position3(i);
        std::uint32_t k[3];
        for (int axis = 0; axis < 3; ++axis) {
            // The inverse of position(): with n = 128, extent 2 and centre 0 the scale is 64, so p
            // = 0.5 gives 32 + 64 = cell 96. A point on the upper side of the box gives 128 and is
            // clamped to 127; a value rounded below zero goes to cell 0, as the cast to unsigned
            // needs a non-negative value.
            const float v = (p[axis] - grid.centre[axis]) * scale + float(grid.n / 2);
            k[axis] = v > 0.0f ? std::min(std::uint32_t(v), grid.last) : 0u;
        }
        keys[size_t(i)] = gridKey(k[0], k[1], k[2]);
    }
    // Sorting brings equal keys next to each other, so comparing with the last seed is enough to
    // drop duplicates.
    radixSortIndices(keys.data(), order.data(), scratch.data(), unsigned(count));
    std::vector<std::uint32_t> seeds;
    for (unsigned i : order)
        if (seeds.empty() || seeds.back() != keys[i])
            seeds.push_back(keys[i]);

    // Grown cells share most of their corners with cells met before: each
    // node is evaluated once.
    std::unordered_map<std::uint32_t, float> nodePotentials;
    // The insertion doubles as the lookup: a new entry starts at 0 and is overwritten at once by
    // the computed potential, and a known one is returned as it is.
    auto nodePotential = [&](std::uint32_t node) {
        const auto [found, added] = nodePotentials.emplace(node, 0.0f);
        if (added)
            found->second = mSurface->computePotential(grid.nodePosition(node));
        return found->second;
    };

    // Corner signs of the seeds, each node evaluated once for all the cells
    // around it. A corner carries its own number, not its offset from the
    // cell: a corner of the last layer lies on another one of the same cell
    // and takes the same sign.
    const size_t pairCount = 8 * seeds.size();
    // The node key fills the low 32 bits and the slot 8 * s + c the high ones. Corner 5 of seed 3
    // has slot 29, which is taken apart again as 29 / 8 = 3 and 29 % 8 = 5.
    std::vector<std::uint64_t> pairs(pairCount), pairScratch(pairCount);
    for (size_t s = 0; s < seeds.size(); ++s)
        for (unsigned c = 0; c < 8; ++c)
            pairs[8 * s + c] = std::uint64_t(grid.cornerKey(seeds[s], c)) | std::uint64_t(8 * s + c) << 32;
    const std::uint64_t* sorted = radixSortByKey(pairs.data(), pairScratch.data(), pairCount);
    std::vector<std::uint8_t> seedMasks(seeds.size(), 0);
    for (size_t i = 0; i < pairCount;) {
        setProgressValue(float(i) / float(pairCount));
        const std::uint32_t node = std::uint32_t(sorted[i]);
        // The run from i to end holds every seed corner lying on this node, so one potential sets
        // the bit in all of their masks.
        size_t end = i;
        while (end < pairCount && std::uint32_t(sorted[end]) == node)
            ++end;
        if (nodePotential(node) > 0.0f)
            for (size_t j = i; j < end; ++j) {
                const std::uint32_t slot = std::uint32_t(sorted[j] >> 32);
                seedMasks[slot / 8] |= std::uint8_t(1u << (slot % 8));
            }
        i = end;
    }

    // An ordered map, so that the triangles come out in key order whatever the order in which the
    // cells were found.
    std::map<std::uint32_t, std::uint8_t> cells;
    for (size_t s = 0; s < seeds.size(); ++s)
        cells.emplace(seeds[s], seedMasks[s]);

    std::deque<std::uint32_t> pending;
    // Adds the neighbours across faces with mixed corner signs. A face whose masked bits are all
    // clear or all set shows no crossing at its corners and is passed over.
    auto processCrossedFaces = [&](std::uint32_t cell, std::uint8_t mask) {
        for (int f = 0; f < 6; ++f) {
            const std::uint8_t face = mask & kGridFaceMasks[f];
            if (face == 0 || face == kGridFaceMasks[f])
                continue;
            // Faces come in pairs per axis, odd numbers on the upper side. The border test must
            // precede the key step: taking 1 from x = 0 would borrow from the y bits and name an
            // unrelated cell.
            const std::uint32_t along = gridCoordinate(cell, f / 2);
            if ((f & 1) ? along == grid.last : along == 0u)
                continue;
            const std::uint32_t next = std::uint32_t(std::int64_t(cell) + kGridFaceSteps[f]);
            if (cells.count(next))
                continue;
            std::uint8_t nextMask = 0;
            for (unsigned c = 0; c < 8; ++c)
                if (nodePotential(grid.cornerKey(next, c)) > 0.0f)
                    nextMask |= std::uint8_t(1u << c);
            // The cell is entered before it is queued, so the count test above keeps it from being
            // queued twice and the growth ends at the latest when the grid is full.
            cells.emplace(next, nextMask);
            pending.push_back(next);
        }
    };
    for (size_t s = 0; s < seeds.size(); ++s) {
        setProgressValue(float(s) / float(seeds.size()));
        processCrossedFaces(seeds[s], seedMasks[s]);
    }
    for (unsigned pass = 0; !pending.empty(); ++pass) {
        std::cout << "iteration :" << pass << std::endl;
        // Cells queued while this pass runs wait for the next one, as the size is taken
        // beforehand.
        const size_t inPass = pending.size();
        for (size_t i = 0; i < inPass; ++i) {
            setProgressValue(float(i) / float(inPass));
            const std::uint32_t cell = pending.front();
            pending.pop_front();
            const float centre = mSurface->computePotential(grid.position(float(gridCoordinate(cell, 0)) + 0.5f,
                                                                          float(gridCoordinate(cell, 1)) + 0.5f,
                                                                          float(gridCoordinate(cell, 2)) + 0.5f));
            // An infinite potential at the cell's centre stops the growth there; the cell itself
            // stays in the map and still gets its triangles.
            if (std::fabs(centre) != inf)
                processCrossedFaces(cell, cells[cell]);
        }
    }

    // Triangles, their vertices numbered by the grid edge they lie on.
    std::vector<std::uint32_t> triangles;
    std::vector<std::uint64_t> edges;
    std::map<std::uint64_t, std::uint32_t> edgeVertices;
    for (const auto& [cell, mask] : cells) {
        unsigned rowTriangles = 0;
        const unsigned* edgeTable = nullptr;
        // Mask bits mark positive corners while the table expects the corners inside, hence the
        // complement: mask 0x01 asks for row 0xFE. A potential of exactly 0 therefore counts as
        // inside.
        const int* row = GetCubePolygonConfiguration(~unsigned(mask) & 0xFFu, rowTriangles, edgeTable);
        for (unsigned e = 0; e < 3 * rowTriangles; ++e) {
            const unsigned edge = unsigned(row[e]);
            // The key keeps the order of the two corners, so cells share a vertex only where the
            // table names the edge in the same direction for both.
            const std::uint64_t key = std::uint64_t(grid.cornerKey(cell, edgeTable[2 * edge])) << 32 |
                                      grid.cornerKey(cell, edgeTable[2 * edge + 1]);
            const auto [found, added] = edgeVertices.emplace(key, std::uint32_t(edges.size()));
            if (added)
                edges.push_back(key);
            triangles.push_back(found->second);
        }
    }

    std::cout << "searching precise surface position" << std::endl;
    oxAttributes layout;
    layout.SetPositionChannels(3);
    layout.SetNormalChannels(3);
    auto* vertices = new oxVertexBuffer(layout, int(edges.size()));
    for (size_t v = 0; v < edges.size(); ++v) {
        setProgressValue(float(v) / float(edges.size()));
        Vec3 a = grid.nodePosition(std::uint32_t(edges[v] >> 32));
        Vec3 b = grid.nodePosition(std::uint32_t(edges[v]));
        // Every corner of every collected cell has been evaluated by now, so this is answered from
        // the cache.
        float potentialA = nodePotential(std::uint32_t(edges[v] >> 32));
        // Ten halvings shrink the interval to 1/1024 of the grid edge, and its midpoint is at most
        // 1/2048 of the edge from the crossing enclosed. End a keeps the sign it started with; a
        // product of 0 moves b, so a potential of 0 at a draws the vertex to a.
        for (int i = 0; i < 10; ++i) {
            const Vec3 m = (a + b) * 0.5f;
            const float potential = mSurface->computePotential(m);
            if (potential * potentialA > 0.0f) {
                a = m;
                potentialA = potential;
            } else {
                b = m;
            }
        }
        vertices->Position3(int(v)) = (a + b) * 0.5f;
    }
    auto* indices = new oxIndexBuffer(int(triangles.size()), oxIndexBuffer::IBT_32);
    std::copy(triangles.begin(), triangles.end(), indices->getData());
    std::cout << "done" << std::endl;
    return new oxGeometry(vertices, indices, false, -2);
}

} // namespace ox
