/*
 * Splits the edges of a given mesh where the surface of this field bends beneath them. An edge
 * with triangles on both sides is sampled by rays cast against its interpolated vertex normals
 * into the field's hierarchy, and the inner sample where the hit depth turns most sharply becomes
 * a new vertex. The loop over the edges settles piece counts and vertex numbers; only then are new
 * buffers filled from them and handed to the mesh.
 */
#include "meshlib/core/detail/oxMeshAccess.h"
#include "meshlib/core/oxMeshProperties.h"
#include "meshlib/distancefield/detail/oxConformingSplit.h"
#include "meshlib/distancefield/oxSurfacicDistanceField.h"

#include "scenegraph/buffers/oxAttributes.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/geometry/oxTriMesh.h"

#include "platform/wm4/Wm4ColorRGB.h"

#include <cmath>
#include <vector>

namespace ox {

// True does not mean that an edge was split: with no bend found, the mesh still gets fresh
// buffers.
bool oxSurfacicDistanceField::projectOnEdges(oxTriMesh& mesh) const
{
    // The sampling density is per unit of offset: 0 would sample nothing.
    if (!(mOffset > 0.0f) || !std::isfinite(mOffset))
        return false;
    std::vector<std::array<uint32_t, 3>> corners;
    if (!detail::allCorners(mesh, corners))
        return false;
    const float density = 100.0f / mOffset;
    constexpr float kNoHit = 1e6f;
    oxMeshProperties properties(&mesh);
    properties.computeEdges();
    const std::vector<tEdge>& edges = properties.edges().edges;
    if (!properties.vertexNormals().computed)
        properties.computeVertexNormals();
    const std::vector<Vec3>& normals = properties.vertexNormals().values;
    const oxVertexBuffer& old = *mesh.getVertexBuffer();
    const unsigned nV = unsigned(old.GetVertexQuantity()), nT = unsigned(corners.size());

    std::vector<unsigned> pieces(nT, 1);
    detail::tSplitEdges split;
    std::vector<Vec3> added;
    unsigned total = nT;
    std::vector<float> depth;
    for (const tEdge& edge : edges) {
        // A boundary edge has no second piece to keep conforming.
        if (edge.t0 == tEdge::kNoTriangle || edge.t1 == tEdge::kNoTriangle)
            continue;
        const Vec3 pa = old.Position3(int(edge.v0)), pb = old.Position3(int(edge.v1));
        const Vec3 na = normals[edge.v0], nb = normals[edge.v1];
        const float length = (pb - pa).Length();
        // With offset 1, an edge of length 0.05 gets unsigned(5 + 2.01) = 7 samples; one of 0.005
        // gets 2, has no inner sample and is skipped below.
        const unsigned n = std::max(2u, unsigned(length * density + 2.01f));
        depth.assign(n, kNoHit);
        for (unsigned i = 0; i < n; ++i) {
            const float r = float(i) / float(n - 1);
            const Vec3 x = pa * (1.0f - r) + pb * r;
            const Vec3 d = detail::unitOrZero(-(na * (1.0f - r) + nb * r));
            float tMin = 0.0f, tMax = kNoHit;
            unsigned t;
            // The traversal reads node 0 at once, so an empty hierarchy is ruled out first.
            // Without a hit the depth stays kNoHit.
            if (mBVH.getNoNodes() && nodeIntersectRay(0, x, d, tMin, tMax, t, false))
                depth[i] = tMax;
        }
        if (n < 3)
            continue;
        const float spacing = length / float(n - 1);
        float bend = 0.0f;
        unsigned at = 0;
        for (unsigned i = 1; i + 1 < n; ++i) {
            // The second difference over the spacing is the change of slope: depths 0.5, 0.5,
            // 0.502 at spacing 0.01 give 0.2, above the limit of 0.1. Three misses in a row cancel
            // to 0.
            const float kappa = std::fabs(depth[i - 1] + depth[i + 1] - 2.0f * depth[i]) / spacing;
            if (kappa > bend) {
                bend = kappa;
                at = i;
            }
        }
        if (!(bend > 0.1f))
            continue;
        // Each neighbour gains one piece, so total stays the sum of pieces, which sizes the index
        // buffer.
        total += 2;
        ++pieces[edge.t0];
        ++pieces[edge.t1];
        // The number comes from the size of added, so this must precede the push_back.
        split.emplace(detail::sortedEdge(edge.v0, edge.v1), nV + unsigned(added.size()));
        const float j = float(at) / float(n - 1);
        Vec3 x = pa * (1.0f - j) + pb * j;
        // A sample without a hit leaves the new vertex on the straight edge.
        if (depth[at] < kNoHit)
            x -= detail::unitOrZero(na * (1.0f - j) + nb * j) * depth[at];
        added.push_back(x);
    }

    const oxAttributes& layout = old.GetAttributes();
    const bool coloured = layout.HasColor(0);
    auto* vertices = new oxVertexBuffer(layout, int(nV + added.size()));
    auto* indices = new oxIndexBuffer(int(3 * total), oxIndexBuffer::IBT_32);
    for (unsigned v = 0; v < nV; ++v) {
        vertices->Position3(int(v)) = old.Position3(int(v));
        if (coloured)
            vertices->Color3(0, int(v)) = Wm4::ColorRGB(1.0f, 0.2f, 0.0f);
    }
    for (size_t k = 0; k < added.size(); ++k) {
        vertices->Position3(int(nV + k)) = added[k];
        if (coloured)
            vertices->Color3(0, int(nV + k)) = Wm4::ColorRGB(0.0f, 1.0f, 1.0f);
    }
    uint32_t* out = reinterpret_cast<uint32_t*>(indices->getData());
    unsigned written = 0;
    for (unsigned t = 0; t < nT; ++t)
        written += detail::writeConformingPieces(corners[t], pieces[t], split, out + 3 * size_t(written));
    mesh.setIndexBuffer(indices);
    // old refers to the buffer replaced here, so its last read comes before this call.
    mesh.setVertexBuffer(vertices);
    return true;
}

} // namespace ox
