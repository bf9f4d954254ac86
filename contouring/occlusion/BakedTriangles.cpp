#include "contouring/occlusion/BakedTriangles.h"

#include "contouring/exact/RationalTools.h"
#include "contouring/occlusion/detail/GridBox.h"
#include "contouring/projection/DiscreteProjectionSpace.h"

#include "addons/bvh/oxLinearGenericBVHBuilder.h"
#include "scenegraph/buffers/oxAttributes.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/geometry/oxTriMesh.h"

#include <algorithm>

namespace ctr {

namespace {

// A mesh triangle number takes the low 26 bits of a clipped-piece record.
constexpr uint32_t kTriangleBits = 26;

bool isTriangleMesh(const ox::oxTriMesh* mesh)
{
    return mesh && mesh->getGeometryType() == ox::oxBaseGeometry::GT_MESH && mesh->getVertexBuffer() &&
           mesh->getIndexBuffer();
}

Wm4::Vector4<float> clipPosition(const ox::oxTriMesh& mesh, int vertex, const Wm4::Matrix4<float>& viewProjection)
{
    const Wm4::Vector3<float> world =
        mesh.getWorldTransform().ApplyForward(mesh.getVertexBuffer()->Position3(vertex), true);
    return Wm4::Vector4<float>(world[0], world[1], world[2], 1.0f) * viewProjection;
}

// The occlusion predicate behind integer tests that settle most triangles
// near a segment: both ends on or in front of the plane (the predicate's own
// first test), or both strictly outside one edge on screen.
bool triangleHidesPart(const BakedVertex& p0, const BakedVertex& p1, const BakedVertex& t0, const BakedVertex& t1,
                       const BakedVertex& t2, const Vector3i64& n, RationalInterval& out)
{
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
    for (int k = 0; k < 3; ++k) {
        const BakedVertex& a = *corners[k];
        const BakedVertex& b = *corners[(k + 1) % 3];
        if (side(a, b, p0) < 0 && side(a, b, p1) < 0)
            return false;
    }
    return RationalTools::ComputeTriangleOcclusionInterval(p0, p1, t0, t1, t2, n, out);
}

} // namespace

BakedTriangles::BakedTriangles() = default;
BakedTriangles::BakedTriangles(const BakedTriangles&) = default;
BakedTriangles::BakedTriangles(BakedTriangles&&) noexcept = default;
BakedTriangles& BakedTriangles::operator=(const BakedTriangles&) = default;
BakedTriangles& BakedTriangles::operator=(BakedTriangles&&) noexcept = default;
BakedTriangles::~BakedTriangles() = default;

void BakedTriangles::initializeFirstPass(tFirstPassData& data)
{
    data.totalVertices = 0;
    data.totalTriangles = 0;
    data.clipped.assign(mMeshes.size(), {});
    data.unclipped.assign(mMeshes.size(), {});
    int largest = 0;
    for (const ox::oxTriMesh* mesh : mMeshes) {
        if (isTriangleMesh(mesh))
            largest = std::max(largest, mesh->getVertexBuffer()->GetVertexQuantity());
    }
    std::vector<Wm4::Vector4<float>> clip(size_t(std::max(largest, 0)));
    const Wm4::Matrix4<float>& viewProjection = mSpace->getViewProjection();
    for (size_t k = 0; k < mMeshes.size(); ++k) {
        const ox::oxTriMesh* mesh = mMeshes[k];
        if (!isTriangleMesh(mesh))
            continue;
        const int vertexCount = mesh->getVertexBuffer()->GetVertexQuantity();
        for (int v = 0; v < vertexCount; ++v)
            clip[size_t(v)] = clipPosition(*mesh, v, viewProjection);
        data.totalVertices += uint32_t(vertexCount);
        const int triangles = mesh->GetTriangleQuantity();
        std::vector<uint32_t>& bits = data.unclipped[k];
        bits.assign((size_t(triangles) + 31) / 32, 0);
        uint32_t clippedTriangles = 0;
        Wm4::Vector4<float> bufferA[DiscreteProjectionSpace::CLIP_BUFFER_SIZE];
        Wm4::Vector4<float> bufferB[DiscreteProjectionSpace::CLIP_BUFFER_SIZE];
        for (int i = 0; i < triangles; ++i) {
            int a0 = 0, a1 = 0, a2 = 0;
            mesh->GetTriangle(i, a0, a1, a2);
            Wm4::Vector4<float>* polygon = bufferA;
            Wm4::Vector4<float>* scratch = bufferB;
            polygon[0] = clip[size_t(a0)];
            polygon[1] = clip[size_t(a1)];
            polygon[2] = clip[size_t(a2)];
            uint32_t count = 0, flags = 0;
            if (!mSpace->clipTriangle(polygon, scratch, count, flags))
                continue;
            if (count == 3 && flags == DiscreteProjectionSpace::UNCLIPPED_EDGE_FLAGS) {
                bits[size_t(i) / 32] |= 1u << (i % 32);
                ++data.totalTriangles;
                continue;
            }
            tClippedPolygon piece;
            piece.vertices.assign(polygon, polygon + count);
            piece.count = count;
            piece.triangle = uint32_t(i);
            piece.edgeFlags = flags;
            data.clipped[k].push_back(std::move(piece));
            data.totalVertices += count;
            data.totalTriangles += count - 2;
            clippedTriangles += count - 2;
        }
        mClipRecords[k].reserve(clippedTriangles);
    }
}

void BakedTriangles::storeTriangle(uint32_t v0, uint32_t v1, uint32_t v2)
{
    mIndices.push_back(v0);
    mIndices.push_back(v1);
    mIndices.push_back(v2);
    const Vector3i64 n = RationalTools::ComputeTriangleNormal(mVertices[v0], mVertices[v1], mVertices[v2]);
    // Towards the viewer: a point Q is behind the triangle when n.(Q - V0) < 0.
    mNormals.push_back(Vector3i64(-n[0], -n[1], -n[2]));
}

void BakedTriangles::initialize()
{
    const size_t meshes = mMeshes.size();
    mFirstVertex.assign(meshes + 1, 0);
    mFirstTriangle.assign(meshes + 1, 0);
    mClipRecords.assign(meshes, {});
    tFirstPassData data;
    initializeFirstPass(data);

    mVertices.assign(data.totalVertices, BakedVertex());
    mNormals.clear();
    mNormals.reserve(data.totalTriangles);
    mIndices.clear();
    mIndices.reserve(3 * size_t(data.totalTriangles));
    uint32_t vertexCount = 0;
    for (size_t k = 0; k < meshes; ++k) {
        mFirstVertex[k] = vertexCount;
        mFirstTriangle[k] = uint32_t(mNormals.size());
        const ox::oxTriMesh* mesh = mMeshes[k];
        if (!isTriangleMesh(mesh))
            continue;
        const ox::oxVertexBuffer& vertices = *mesh->getVertexBuffer();
        const uint32_t base = vertexCount;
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
            const int64_t s = RationalTools::TriangleIsCCW(mVertices[v0], mVertices[v1], mVertices[v2]);
            if (s > 0)
                storeTriangle(v0, v1, v2);
            else if (s < 0)
                storeTriangle(v0, v2, v1);
        }
        for (const tClippedPolygon& polygon : data.clipped[k]) {
            const uint32_t first = vertexCount;
            for (uint32_t p = 0; p < polygon.count; ++p)
                mVertices[vertexCount++] = mSpace->bakeClippedVertex(polygon.vertices[p]);
            const auto flagOf = [&polygon](uint32_t p) { return (polygon.edgeFlags >> (2 * p)) & 3u; };
            const uint32_t n = polygon.count;
            for (uint32_t i = 0; i + 2 < n; ++i) {
                uint32_t slot0 = i == n - 3 ? flagOf(0) : 0;
                uint32_t slot1 = i == 0 ? flagOf(1) : 0;
                const uint32_t slot2 = flagOf(i + 2);
                const uint32_t q0 = first, q1 = first + i + 1, q2 = first + i + 2;
                const int64_t s = RationalTools::TriangleIsCCW(mVertices[q0], mVertices[q1], mVertices[q2]);
                if (s == 0)
                    continue;
                if (s > 0) {
                    storeTriangle(q0, q1, q2);
                } else {
                    storeTriangle(q0, q2, q1);
                    std::swap(slot0, slot1);
                }
                const uint32_t flags = slot0 | (slot1 << 2) | (slot2 << 4);
                mClipRecords[k].push_back((flags << kTriangleBits) | polygon.triangle);
            }
        }
        std::vector<uint32_t>().swap(data.unclipped[k]);
    }
    mFirstVertex[meshes] = vertexCount;
    mFirstTriangle[meshes] = uint32_t(mNormals.size());
    mVertices.resize(vertexCount);
    mNormals.shrink_to_fit();
    mIndices.shrink_to_fit();

    mBVH.clearBVH();
    if (!mNormals.empty()) {
        ox::oxLinearGenericBVHBuilder builder;
        builder.init(*this);
        (void)builder.build(mBVH, nullptr, 10);
        computeBakedBVHBBox(0);
    }
}

void BakedTriangles::clearData()
{
    std::vector<BakedVertex>().swap(mVertices);
    std::vector<uint32_t>().swap(mIndices);
    std::vector<Vector3i64>().swap(mNormals);
    std::vector<uint32_t>().swap(mFirstVertex);
    std::vector<uint32_t>().swap(mFirstTriangle);
    mBVH.clearBVH();
}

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

void BakedTriangles::computeBakedBVHBBox(uint32_t node)
{
    ox::oxGNode& record = mBVH.getNode(node);
    ox::oxBBox box;
    if (record.isLeaf()) {
        const uint32_t start = record.getPrimStartIdx();
        for (uint32_t k = 0; k < record.getNoPrimitives(); ++k)
            box.selfUnion(getBakedBBox(mBVH.getPrimitive(start + k)));
    } else {
        const uint32_t left = record.getLeftChildIdx();
        const uint32_t right = record.getRightChildIdx();
        computeBakedBVHBBox(left);
        computeBakedBVHBBox(right);
        box = mBVH.getNode(left).getBBox().bboxUnion(mBVH.getNode(right).getBBox());
    }
    mBVH.getNode(node).setBBox(box);
}

void BakedTriangles::computeOcclusionIntervals(const BakedVertex& p0, const BakedVertex& p1,
                                               std::vector<RationalInterval>& out) const
{
    if (mNormals.empty())
        return;
    computeOcclusionIntervalsIter(0, p0, p1, impl::gridBoxOf({p0, p1}), out);
}

void BakedTriangles::computeOcclusionIntervalsIter(uint32_t node, const BakedVertex& p0, const BakedVertex& p1,
                                                   const ox::oxBBox& query,
                                                   std::vector<RationalInterval>& out) const
{
    // Everything at or behind the edge's far end hides nothing of it.
    const auto pruned = [&query](const ox::oxBBox& box) {
        return impl::separatedXY(box, query) || box.zMin() >= query.zMax();
    };
    // The node boxes are floats rounded outward: each triangle's exact grid
    // box prunes further.
    const int32_t xLo = std::min(p0.x, p1.x), xHi = std::max(p0.x, p1.x);
    const int32_t yLo = std::min(p0.y, p1.y), yHi = std::max(p0.y, p1.y);
    const int32_t zHi = std::max(p0.z, p1.z);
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
            if (size + 2 > std::size(stack)) {
                // Deeper than any tree the linear builder makes: the rest of this subtree recurses.
                if (keepLeft)
                    computeOcclusionIntervalsIter(left, p0, p1, query, out);
                if (keepRight)
                    computeOcclusionIntervalsIter(right, p0, p1, query, out);
                continue;
            }
            if (keepRight)
                stack[size++] = right;
            if (keepLeft)
                stack[size++] = left;
            continue;
        }
        const uint32_t start = record.getPrimStartIdx();
        for (uint32_t k = 0; k < record.getNoPrimitives(); ++k) {
            const uint32_t t = mBVH.getPrimitive(start + k);
            const uint32_t* v = &mIndices[3 * size_t(t)];
            const BakedVertex& t0 = mVertices[v[0]];
            const BakedVertex& t1 = mVertices[v[1]];
            const BakedVertex& t2 = mVertices[v[2]];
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
