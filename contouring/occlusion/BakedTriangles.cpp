/*
 * Bakes the triangles of a set of meshes onto the integer grid of a projection space and answers
 * which parts of a segment they hide. initialize makes two parallel passes over the meshes: the
 * first clips and counts, which fixes where a mesh's data goes, and the second writes vertices,
 * indices and normals there. Gaps left by dropped triangles are then closed, a hierarchy is built
 * on world boxes, and its boxes are replaced by the grid boxes that the occlusion queries walk.
 * The space and the meshes must be set before initialize, and the queries read what it left
 * behind.
 */
#include "contouring/occlusion/BakedTriangles.h"

#include "contouring/exact/RationalTools.h"
#include "contouring/occlusion/detail/GridBox.h"
#include "contouring/projection/DiscreteProjectionSpace.h"

#include "addons/bvh/oxLinearGenericBVHBuilder.h"
#include "scenegraph/buffers/oxAttributes.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/geometry/oxTriMesh.h"
#include "system/oxFirstTouch.h"
#include "system/oxParallelFor.h"

#include <algorithm>
#include <memory>
#include <new>
#include <type_traits>

namespace ctr {

namespace {

// A mesh triangle number takes the low 26 bits of a clipped-piece record.
constexpr uint32_t kTriangleBits = 26;

// Both passes apply this one test, so a mesh skipped by the first, whose bit words stay empty, is
// also skipped by bakeMesh before it reads them. A null pointer, another geometry type or a
// missing buffer gives an empty range, not a failure.
bool isTriangleMesh(const ox::oxTriMesh* mesh)
{
    return mesh && mesh->getGeometryType() == ox::oxBaseGeometry::GT_MESH && mesh->getVertexBuffer() &&
           mesh->getIndexBuffer();
}

Wm4::Vector4<float> clipPosition(const ox::oxTriMesh& mesh, int vertex, const Wm4::Matrix4<float>& viewProjection)
{
    const Wm4::Vector3<float> world =
        mesh.getWorldTransform().ApplyForward(mesh.getVertexBuffer()->Position3(vertex), true);
    // Left homogeneous: clipping has to come before the division by w, as points with w at or
    // below zero have no meaningful place on screen.
    return Wm4::Vector4<float>(world[0], world[1], world[2], 1.0f) * viewProjection;
}

// The occlusion predicate behind integer tests that settle most triangles
// near a segment: both ends on or in front of the plane (the predicate's own
// first test), or both strictly outside one edge on screen.
bool triangleHidesPart(const BakedVertex& p0, const BakedVertex& p1, const BakedVertex& t0, const BakedVertex& t1,
                       const BakedVertex& t2, const Vector3i64& n, RationalInterval& out)
{
    // With a normal towards the viewer this is positive in front of the plane, zero on it and
    // negative behind. Coordinates are widened before subtracting, since the difference of two
    // int32 values can need 33 bits.
    const auto depth = [&n, &t0](const BakedVertex& p) {
        return n[0] * (int64_t(p.x) - t0.x) + n[1] * (int64_t(p.y) - t0.y) + n[2] * (int64_t(p.z) - t0.z);
    };
    if (depth(p0) >= 0 && depth(p1) >= 0)
        return false;
    // Positive on the inner side of a counter-clockwise triangle's edge a->b.
    const auto side = [](const BakedVertex& a, const BakedVertex& b, const BakedVertex& p) {
        return (int64_t(b.x) - a.x) * (int64_t(p.y) - a.y) - (int64_t(b.y) - a.y) * (int64_t(p.x) - a.x);
    };
    const BakedVertex* corners[3] = {&t0, &t1, &t2};
    // Both ends must be outside the same edge: ends outside two different edges may still have the
    // triangle between them. A segment running along an edge gives 0 and goes on to the exact
    // test.
    for (int k = 0; k < 3; ++k) {
        const BakedVertex& a = *corners[k];
        const BakedVertex& b = *corners[(k + 1) % 3];
        if (side(a, b, p0) < 0 && side(a, b, p1) < 0)
            return false;
    }
    return RationalTools::ComputeTriangleOcclusionInterval(p0, p1, t0, t1, t2, n, out);
}

// The triangles' world boxes, made on every core, as the hierarchy builder
// reads them. Made in place by the loop: filling them first on this thread
// alone, through the first touches of fresh pages, cost more than making them.
class WorldBoxes {
public:
    // Reads the triangles through getBBox, so their vertices, indices and projection space must
    // already be in place. The storage starts raw, and each chunk constructs its own range of
    // slots.
    explicit WorldBoxes(const BakedTriangles& triangles)
        : mCount(triangles.getQuantity()),
          mBoxes(static_cast<ox::oxBBox*>(::operator new(mCount * sizeof(ox::oxBBox))))
    {
        // Release frees the storage without running destructors, which is right only for a type
        // that needs none.
        static_assert(std::is_trivially_destructible_v<ox::oxBBox>);
        (void)ox::parallelFor(mCount, 4096, [&](const ox::ParallelChunk& chunk) {
            for (size_t i = chunk.begin; i < chunk.end; ++i)
                new (&mBoxes[i]) ox::oxBBox(triangles.getBBox(uint32_t(i)));
        });
    }
    size_t getQuantity() const { return mCount; }
    const ox::oxBBox& getBBox(uint32_t i) const { return mBoxes[i]; }

private:
    struct Release {
        void operator()(ox::oxBBox* p) const { ::operator delete(p); }
    };
    // Must stay declared before mBoxes: members are initialised in declaration order, and the
    // allocation size is computed from this one.
    size_t mCount;
    std::unique_ptr<ox::oxBBox[], Release> mBoxes;
};

} // namespace

BakedTriangles::BakedTriangles() = default;
// A copy points to the same space and meshes as its source, so these must outlive the copies too.
BakedTriangles::BakedTriangles(const BakedTriangles&) = default;
BakedTriangles::BakedTriangles(BakedTriangles&&) noexcept = default;
BakedTriangles& BakedTriangles::operator=(const BakedTriangles&) = default;
BakedTriangles& BakedTriangles::operator=(BakedTriangles&&) noexcept = default;
BakedTriangles::~BakedTriangles() = default;

// Prepares what bakeMesh needs: a bit for each mesh triangle that clipping left whole, the
// polygons of the clipped ones, and upper bounds for the array sizes. mClipRecords must already
// have one entry per mesh, because the loop reserves room in them.
void BakedTriangles::initializeFirstPass(tFirstPassData& data)
{
    const size_t meshes = mMeshes.size();
    data.clipped.assign(meshes, {});
    data.unclipped.assign(meshes, {});
    data.vertices.assign(meshes, 0);
    data.triangles.assign(meshes, 0);
    const Wm4::Matrix4<float>& viewProjection = mSpace->getViewProjection();
    // Meshes are clipped independently, one per chunk: each writes only its own slots.
    (void)ox::parallelFor(meshes, 1, [&](const ox::ParallelChunk& chunk) {
        std::vector<Wm4::Vector4<float>> clip;
        for (size_t k = chunk.begin; k < chunk.end; ++k) {
            const ox::oxTriMesh* mesh = mMeshes[k];
            if (!isTriangleMesh(mesh))
                continue;
            const int vertexCount = mesh->getVertexBuffer()->GetVertexQuantity();
            clip.resize(size_t(std::max(vertexCount, 0)));
            for (int v = 0; v < vertexCount; ++v)
                clip[size_t(v)] = clipPosition(*mesh, v, viewProjection);
            // Counts all mesh vertices, used by a triangle or not, so that a baked vertex number
            // is the mesh's first vertex plus the mesh's own number. The vertices of clipped
            // polygons come after them.
            uint32_t vertices = uint32_t(std::max(vertexCount, 0));
            uint32_t stored = 0;
            const int triangles = mesh->GetTriangleQuantity();
            std::vector<uint32_t>& bits = data.unclipped[k];
            // One bit per triangle, rounded up to whole words: 33 triangles take (33 + 31) / 32 =
            // 2 words, and triangle number 32 is bit 0 of word 1.
            bits.assign((size_t(triangles) + 31) / 32, 0);
            uint32_t clippedTriangles = 0;
            Wm4::Vector4<float> bufferA[DiscreteProjectionSpace::CLIP_BUFFER_SIZE];
            Wm4::Vector4<float> bufferB[DiscreteProjectionSpace::CLIP_BUFFER_SIZE];
            for (int i = 0; i < triangles; ++i) {
                int a0 = 0, a1 = 0, a2 = 0;
                mesh->GetTriangle(i, a0, a1, a2);
                Wm4::Vector4<float>* polygon = bufferA;
                Wm4::Vector4<float>* scratch = bufferB;
                // The corners are loaded afresh for each triangle, because the buffers also carry
                // the clipper's result.
                polygon[0] = clip[size_t(a0)];
                polygon[1] = clip[size_t(a1)];
                polygon[2] = clip[size_t(a2)];
                uint32_t count = 0, flags = 0;
                if (!mSpace->clipTriangle(polygon, scratch, count, flags))
                    continue;
                // Three corners alone do not prove the triangle is whole: cutting two corners off
                // with one plane also leaves three. The edge flags tell the two cases apart.
                if (count == 3 && flags == DiscreteProjectionSpace::UNCLIPPED_EDGE_FLAGS) {
                    bits[size_t(i) / 32] |= 1u << (i % 32);
                    ++stored;
                    continue;
                }
                tClippedPolygon piece;
                piece.vertices.assign(polygon, polygon + count);
                piece.count = count;
                piece.triangle = uint32_t(i);
                piece.edgeFlags = flags;
                data.clipped[k].push_back(std::move(piece));
                vertices += count;
                // A polygon of n corners becomes a fan of n - 2 triangles: a pentagon adds five
                // vertices and three triangles. This is an upper bound, as bakeMesh drops pieces
                // without area on the grid.
                stored += count - 2;
                clippedTriangles += count - 2;
            }
            mClipRecords[k].reserve(clippedTriangles);
            data.vertices[k] = vertices;
            data.triangles[k] = stored;
        }
    });
    data.totalVertices = 0;
    data.totalTriangles = 0;
    for (size_t k = 0; k < meshes; ++k) {
        data.totalVertices += data.vertices[k];
        data.totalTriangles += data.triangles[k];
    }
}

// Writes mesh k into the ranges set aside for it and returns how many triangles it stored, at most
// data.triangles[k]. Meshes are baked at the same time, so it must write nothing outside its own
// vertices, triangles and clip records. Vertices come first, since orientation and normals are
// computed from baked positions. Unclipped triangles are stored before clipped pieces, an order
// computeSilhouetteEdges depends on.
uint32_t BakedTriangles::bakeMesh(size_t k, const tFirstPassData& data, uint32_t firstTriangle)
{
    const ox::oxTriMesh* mesh = mMeshes[k];
    if (!isTriangleMesh(mesh))
        return 0;
    uint32_t stored = 0;
    const auto store = [&](uint32_t v0, uint32_t v1, uint32_t v2) {
        uint32_t* slot = &mIndices[3 * size_t(firstTriangle + stored)];
        slot[0] = v0, slot[1] = v1, slot[2] = v2;
        // Taken from the corners in their stored order, after any swap, so that the normal's
        // direction agrees with the winding.
        const Vector3i64 n = RationalTools::ComputeTriangleNormal(mVertices[v0], mVertices[v1], mVertices[v2]);
        // Towards the viewer: a point Q is behind the triangle when n.(Q - V0) < 0.
        mNormals[firstTriangle + stored] = Vector3i64(-n[0], -n[1], -n[2]);
        ++stored;
    };
    const ox::oxVertexBuffer& vertices = *mesh->getVertexBuffer();
    const uint32_t base = mFirstVertex[k];
    uint32_t vertexCount = base;
    for (int v = 0; v < vertices.GetVertexQuantity(); ++v) {
        const Wm4::Vector3<float> world = mesh->getWorldTransform().ApplyForward(vertices.Position3(v), true);
        mVertices[vertexCount++] = mSpace->bakeVertexWorld(world);
    }
    const std::vector<uint32_t>& bits = data.unclipped[k];
    const int triangles = mesh->GetTriangleQuantity();
    for (int i = 0; i < triangles; ++i) {
        if (!(bits[size_t(i) / 32] & (1u << (i % 32))))
            continue;
        int a0 = 0, a1 = 0, a2 = 0;
        mesh->GetTriangle(i, a0, a1, a2);
        const uint32_t v0 = base + uint32_t(a0), v1 = base + uint32_t(a1), v2 = base + uint32_t(a2);
        // A point at w = 0 passes every plane test yet cannot be baked.
        if (mVertices[v0].isInvalid() || mVertices[v1].isInvalid() || mVertices[v2].isInvalid())
            continue;
        // Swapping the last two corners turns a clockwise triangle round. Zero means no area on
        // screen, and such a triangle is not stored.
        const int64_t s = RationalTools::TriangleIsCCW(mVertices[v0], mVertices[v1], mVertices[v2]);
        if (s > 0)
            store(v0, v1, v2);
        else if (s < 0)
            store(v0, v2, v1);
    }
    for (const tClippedPolygon& polygon : data.clipped[k]) {
        // Each polygon gets vertices of its own, even where it meets a neighbour, so one grid
        // point can have several vertex numbers. Matching edges therefore has to compare
        // positions, not numbers.
        const uint32_t first = vertexCount;
        for (uint32_t p = 0; p < polygon.count; ++p)
            mVertices[vertexCount++] = mSpace->bakeClippedVertex(polygon.vertices[p]);
        // Two bits per corner describe the polygon edge arriving at it: 0 when it is no part of a
        // mesh edge, otherwise a flag f for the edge between mesh corners f - 1 and (f + 1) % 3.
        const auto flagOf = [&polygon](uint32_t p) { return (polygon.edgeFlags >> (2 * p)) & 3u; };
        const uint32_t n = polygon.count;
        for (uint32_t i = 0; i + 2 < n; ++i) {
            // Slot s describes the edge ending at corner s. The fan's diagonals are not polygon
            // edges and get 0: with five corners, slot0 is set only for i = 2, slot1 only for i =
            // 0, and slot2 takes corners 2, 3 and 4, so each polygon edge is used once.
            uint32_t slot0 = i == n - 3 ? flagOf(0) : 0;
            uint32_t slot1 = i == 0 ? flagOf(1) : 0;
            const uint32_t slot2 = flagOf(i + 2);
            const uint32_t q0 = first, q1 = first + i + 1, q2 = first + i + 2;
            const int64_t s = RationalTools::TriangleIsCCW(mVertices[q0], mVertices[q1], mVertices[q2]);
            // Skipped before a record is added, because records and stored clipped triangles must
            // match one for one.
            if (s == 0)
                continue;
            if (s > 0) {
                store(q0, q1, q2);
            } else {
                store(q0, q2, q1);
                // With the last two corners exchanged, the edges at the first corner trade places.
                // The edge opposite it keeps slot 2.
                std::swap(slot0, slot1);
            }
            // Slot s ends up at bit 26 + 2s of the record, which fills its 32 bits. Slots 0, 2 and
            // 3 give 0 | 8 | 48 = 56 above the triangle number.
            const uint32_t flags = slot0 | (slot1 << 2) | (slot2 << 4);
            mClipRecords[k].push_back((flags << kTriangleBits) | polygon.triangle);
        }
    }
    return stored;
}

// Running sums turn the first pass's counts into offsets, so the second pass can write all meshes
// at once without locks.
void BakedTriangles::initialize()
{
    const size_t meshes = mMeshes.size();
    // One entry more than there are meshes: mesh k owns the range from entry k up to, but not
    // including, entry k + 1, and the last entry is the total.
    mFirstVertex.assign(meshes + 1, 0);
    mFirstTriangle.assign(meshes + 1, 0);
    mClipRecords.assign(meshes, {});
    tFirstPassData data;
    initializeFirstPass(data);

    // Each mesh bakes into its own range of the arrays: its vertices at their
    // final place, its triangles from the most it can store, closed up below.
    uint32_t vertexCount = 0, triangleBound = 0;
    // Where each mesh's triangles start before the gaps are closed; mFirstTriangle gets the final
    // starts.
    std::vector<uint32_t> slot(meshes, 0);
    for (size_t k = 0; k < meshes; ++k) {
        mFirstVertex[k] = vertexCount;
        vertexCount += data.vertices[k];
        slot[k] = triangleBound;
        triangleBound += data.triangles[k];
    }
    mFirstVertex[meshes] = vertexCount;
    // Swapping with an empty vector releases the old storage before the new is reserved, so a
    // rebuild does not hold both at once.
    std::vector<BakedVertex>().swap(mVertices);
    std::vector<Vector3i64>().swap(mNormals);
    std::vector<uint32_t>().swap(mIndices);
    ox::reserveHugeTouched(mVertices, vertexCount);
    ox::reserveHugeTouched(mNormals, triangleBound);
    ox::reserveHugeTouched(mIndices, 3 * size_t(triangleBound));
    mVertices.resize(vertexCount);
    mNormals.resize(triangleBound);
    mIndices.resize(3 * size_t(triangleBound));
    std::vector<uint32_t> stored(meshes, 0);
    (void)ox::parallelFor(meshes, 1, [&](const ox::ParallelChunk& chunk) {
        for (size_t k = chunk.begin; k < chunk.end; ++k) {
            stored[k] = bakeMesh(k, data, slot[k]);
            // Not needed past this mesh: freed on the thread that used it.
            std::vector<uint32_t>().swap(data.unclipped[k]);
            std::vector<tClippedPolygon>().swap(data.clipped[k]);
        }
    });
    // Degenerate and unbakeable triangles leave gaps: close them in mesh order.
    uint32_t triangleCount = 0;
    // With bounds of 5 and 4 triangles, of which 3 and 4 were stored, the second mesh moves from
    // 5..8 to 3..6 and mFirstTriangle becomes 0, 3, 7.
    for (size_t k = 0; k < meshes; ++k) {
        mFirstTriangle[k] = triangleCount;
        // No mesh stores more than its bound, so the target is below the source and a forward copy
        // is right even where they overlap. A mesh that stored nothing is skipped, as its slot may
        // be one past the end.
        if (slot[k] != triangleCount && stored[k] != 0) {
            std::copy_n(&mNormals[slot[k]], stored[k], &mNormals[triangleCount]);
            std::copy_n(&mIndices[3 * size_t(slot[k])], 3 * size_t(stored[k]), &mIndices[3 * size_t(triangleCount)]);
        }
        triangleCount += stored[k];
    }
    mFirstTriangle[meshes] = triangleCount;
    mNormals.resize(triangleCount);
    mIndices.resize(3 * size_t(triangleCount));

    mBVH.clearBVH();
    // Without triangles the hierarchy stays empty, and computeOcclusionIntervals makes the same
    // check before it visits node 0.
    if (!mNormals.empty()) {
        // The builder reads every triangle's world box once: made on every core beforehand.
        ox::oxLinearGenericBVHBuilder builder;
        // The boxes are a temporary that is gone once init returns. The gaps must be closed by
        // now, because the hierarchy refers to triangles by their final numbers.
        builder.init(WorldBoxes(*this));
        (void)builder.build(mBVH, nullptr, 10);
        computeBakedBVHBBoxes();
    }
}

// Swapping gives the memory back, which clear() would keep. With mFirstTriangle empty,
// computeSilhouetteEdges returns false.
void BakedTriangles::clearData()
{
    std::vector<BakedVertex>().swap(mVertices);
    std::vector<uint32_t>().swap(mIndices);
    std::vector<Vector3i64>().swap(mNormals);
    std::vector<uint32_t>().swap(mFirstVertex);
    std::vector<uint32_t>().swap(mFirstTriangle);
    mBVH.clearBVH();
}

// Goes back from the grid to world space instead of reading the mesh, so a clipped piece gets its
// own box and not that of the whole mesh triangle.
ox::oxBBox BakedTriangles::getBBox(uint32_t triangle) const
{
    uint32_t i0 = 0, i1 = 0, i2 = 0;
    getTriangleIndices(triangle, i0, i1, i2);
    const Wm4::Vector3<float> p0 = mSpace->unbakeVertexWorld(mVertices[i0]);
    const Wm4::Vector3<float> p1 = mSpace->unbakeVertexWorld(mVertices[i1]);
    const Wm4::Vector3<float> p2 = mSpace->unbakeVertexWorld(mVertices[i2]);
    return ox::oxBBox(p0).selfExpand(p1).selfExpand(p2);
}

ox::oxBBox BakedTriangles::getBakedBBox(uint32_t triangle) const
{
    uint32_t i0 = 0, i1 = 0, i2 = 0;
    getTriangleIndices(triangle, i0, i1, i2);
    return impl::gridBoxOf({mVertices[i0], mVertices[i1], mVertices[i2]});
}

// Puts grid boxes, which the queries compare with, on a tree whose shape came from world boxes; it
// must run after the build. A leaf's step writes only that leaf's node, so the chunks do not
// disturb each other.
void BakedTriangles::computeBakedBVHBBoxes()
{
    // Leaves from their triangles on every core, then the inner nodes from their children.
    const size_t nodes = size_t(std::max(mBVH.getNoNodes(), 0));
    (void)ox::parallelFor(nodes, 4096, [&](const ox::ParallelChunk& chunk) {
        for (size_t i = chunk.begin; i < chunk.end; ++i) {
            ox::oxGNode& record = mBVH.getNode(uint32_t(i));
            if (!record.isLeaf())
                continue;
            ox::oxBBox box;
            const uint32_t start = record.getPrimStartIdx();
            for (uint32_t k = 0; k < record.getNoPrimitives(); ++k)
                box.selfUnion(getBakedBBox(mBVH.getPrimitive(start + k)));
            record.setBBox(box);
        }
    });
    computeBakedBVHInnerBBox(0);
}

// Both children are finished before their union is taken. Leaves must already have their boxes,
// and the recursion goes as deep as the tree.
void BakedTriangles::computeBakedBVHInnerBBox(uint32_t node)
{
    ox::oxGNode& record = mBVH.getNode(node);
    if (record.isLeaf())
        return;
    const uint32_t left = record.getLeftChildIdx();
    const uint32_t right = record.getRightChildIdx();
    computeBakedBVHInnerBBox(left);
    computeBakedBVHInnerBBox(right);
    mBVH.getNode(node).setBBox(mBVH.getNode(left).getBBox().bboxUnion(mBVH.getNode(right).getBBox()));
}

// Adds to out without clearing it. The query box is made once here and handed down the walk.
void BakedTriangles::computeOcclusionIntervals(const BakedVertex& p0, const BakedVertex& p1,
                                               std::vector<RationalInterval>& out) const
{
    if (mNormals.empty())
        return;
    computeOcclusionIntervalsIter(0, p0, p1, impl::gridBoxOf({p0, p1}), out);
}

// Filters from cheap to exact: node boxes, then a triangle's integer box, then triangleHidesPart.
// Depth grows away from the viewer.
void BakedTriangles::computeOcclusionIntervalsIter(uint32_t node, const BakedVertex& p0, const BakedVertex& p1,
                                                   const ox::oxBBox& query,
                                                   std::vector<RationalInterval>& out) const
{
    // Everything at or behind the edge's far end hides nothing of it.
    const auto pruned = [&query](const ox::oxBBox& box) {
        // Outward rounding can only keep too much: a box's zMin is at or below the true value and
        // the query's zMax at or above it, so no triangle that matters is pruned.
        return impl::separatedXY(box, query) || box.zMin() >= query.zMax();
    };
    // The node boxes are floats rounded outward: each triangle's exact grid
    // box prunes further.
    const int32_t xLo = std::min(p0.x, p1.x), xHi = std::max(p0.x, p1.x);
    const int32_t yLo = std::min(p0.y, p1.y), yHi = std::max(p0.y, p1.y);
    const int32_t zHi = std::max(p0.z, p1.z);
    // Only the starting node is tested here. Children are tested before they are pushed, so a
    // popped node needs no second test.
    if (pruned(mBVH.getNode(node).getBBox()))
        return;
    // Depth first, left child before right, as the recursive walk: the
    // intervals come out in the same order.
    uint32_t stack[64];
    size_t size = 0;
    stack[size++] = node;
    while (size != 0) {
        const ox::oxGNode& record = mBVH.getNode(stack[--size]);
        if (!record.isLeaf()) {
            const uint32_t left = record.getLeftChildIdx(), right = record.getRightChildIdx();
            const bool keepLeft = !pruned(mBVH.getNode(left).getBBox());
            const bool keepRight = !pruned(mBVH.getNode(right).getBBox());
            // Room for both children is checked before either is pushed: with 62 entries left
            // after the pop both still fit, with 63 the walk recurses.
            if (size + 2 > std::size(stack)) {
                // Deeper than any tree the linear builder makes: the rest of this subtree recurses.
                if (keepLeft)
                    computeOcclusionIntervalsIter(left, p0, p1, query, out);
                if (keepRight)
                    computeOcclusionIntervalsIter(right, p0, p1, query, out);
                continue;
            }
            // The right child goes in first so that the left one is popped first.
            if (keepRight)
                stack[size++] = right;
            if (keepLeft)
                stack[size++] = left;
            continue;
        }
        const uint32_t start = record.getPrimStartIdx();
        for (uint32_t k = 0; k < record.getNoPrimitives(); ++k) {
            // A leaf holds a run of positions in the primitive list; the number found there is
            // what indexes mIndices and mNormals.
            const uint32_t t = mBVH.getPrimitive(start + k);
            const uint32_t* v = &mIndices[3 * size_t(t)];
            const BakedVertex& t0 = mVertices[v[0]];
            const BakedVertex& t1 = mVertices[v[1]];
            const BakedVertex& t2 = mVertices[v[2]];
            // Touching in x or y is kept, touching in depth is not: a triangle whose nearest
            // corner is at z = 100 hides nothing of a segment whose far end is at 100.
            if (std::max({t0.x, t1.x, t2.x}) < xLo || std::min({t0.x, t1.x, t2.x}) > xHi ||
                std::max({t0.y, t1.y, t2.y}) < yLo || std::min({t0.y, t1.y, t2.y}) > yHi ||
                std::min({t0.z, t1.z, t2.z}) >= zHi)
                continue;
            RationalInterval hidden;
            if (triangleHidesPart(p0, p1, t0, t1, t2, mNormals[t], hidden))
                out.push_back(hidden);
        }
    }
}

// All baked vertices go in, including those no triangle uses, so that mIndices can be copied
// unchanged.
ox::oxTriMesh* BakedTriangles::computeBakedMesh() const
{
    ox::oxAttributes layout;
    layout.SetPositionChannels(3);
    auto* vertices = new ox::oxVertexBuffer(layout, int(mVertices.size()));
    for (size_t v = 0; v < mVertices.size(); ++v)
        vertices->Position3(int(v)) = mSpace->unbakeVertexWorld(mVertices[v]);
    auto* indices = new ox::oxIndexBuffer(int(mIndices.size()), ox::oxIndexBuffer::IBT_32);
    std::copy(mIndices.begin(), mIndices.end(), indices->getData());
    return new ox::oxTriMesh(vertices, indices, false, -2);
}

} // namespace ctr
