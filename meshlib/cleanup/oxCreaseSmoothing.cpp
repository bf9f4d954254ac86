/*
 * Rebuilds the buffers of a triangle mesh so that each vertex normal averages just the faces of
 * its own smoothing group. Corners have the ids 3 * t + k, and a union-find joins them across
 * edges whose faces are close enough in direction. Each set of joined corners becomes one new
 * vertex, which lets a crease split a vertex. The old buffers are read throughout and replaced
 * last.
 */
#include "meshlib/core/detail/oxMeshAccess.h"
#include "meshlib/core/oxMeshProcessing.h"

#include "scenegraph/buffers/oxAttributes.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/core/oxPointer.h"
#include "scenegraph/meshalgo/oxMeshUtils.h"

#include <array>
#include <cmath>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace ox {

namespace {

// Returns the root of the set holding c. The second walk points the ids on the path straight at
// it, which shortens later lookups.
uint32_t rootWithCompression(std::vector<uint32_t>& parent, uint32_t c)
{
    uint32_t root = c;
    while (parent[root] != root)
        root = parent[root];
    while (parent[c] != root) {
        const uint32_t next = parent[c];
        parent[c] = root;
        c = next;
    }
    return root;
}

void unite(std::vector<uint32_t>& parent, uint32_t a, uint32_t b)
{
    const uint32_t ra = rootWithCompression(parent, a);
    const uint32_t rb = rootWithCompression(parent, b);
    // The smaller id becomes the root, so the numbering pass below meets a root before the other
    // members of its set.
    if (ra < rb)
        parent[rb] = ra;
    else if (rb < ra)
        parent[ra] = rb;
}

} // namespace

// The angle is in radians. Edges are matched by vertex index, so faces that merely touch at equal
// positions are not smoothed together.
void oxMeshProcessing::SmoothenNormals(oxTriMesh& mesh, float angle)
{
    if (detail::refusesMeshInput(mesh, "Crease smoothing"))
        return;
    oxVertexBuffer* old = mesh.getVertexBuffer();
    const oxIndexBuffer* oldIndices = mesh.getIndexBuffer();
    if (!old || !oldIndices || old->GetAttributes().GetNormalChannels() < 3)
        return;
    const int triangles = detail::triangleCount(mesh);
    std::vector<std::array<uint32_t, 3>> corners;
    if (!detail::allCorners(mesh, corners))
        return;
    const float cosine = std::cos(angle);
    std::vector<Wm4::Vector3<float>> faceNormal(static_cast<size_t>(triangles));
    std::map<std::pair<uint32_t, uint32_t>, std::set<uint32_t>> edgeTriangles;
    for (int t = 0; t < triangles; ++t) {
        const auto& c = corners[size_t(t)];
        const Wm4::Vector3<float> p0 = old->Position3(int(c[0]));
        faceNormal[size_t(t)] =
            detail::unitOrZero((old->Position3(int(c[1])) - p0).Cross(old->Position3(int(c[2])) - p0));
        for (int k = 0; k < 3; ++k) {
            const uint32_t a = c[size_t(k)];
            const uint32_t b = c[size_t((k + 1) % 3)];
            if (a != b)
                edgeTriangles[{std::min(a, b), std::max(a, b)}].insert(uint32_t(t));
        }
    }

    std::vector<uint32_t> parent(3 * size_t(triangles));
    for (size_t i = 0; i < parent.size(); ++i)
        parent[i] = uint32_t(i);
    auto cornerOf = [&](uint32_t t, uint32_t v) {
        for (uint32_t k = 0; k < 3; ++k)
            if (corners[t][k] == v)
                return k;
        return 0u;
    };
    for (const auto& [edge, set] : edgeTriangles) {
        const auto [a0, a1] = edge;
        for (auto o = set.begin(); o != set.end(); ++o)
            for (auto m = std::next(o); m != set.end(); ++m) {
                const uint32_t oa0 = cornerOf(*o, a0), oa1 = cornerOf(*o, a1);
                const uint32_t ma0 = cornerOf(*m, a0), ma1 = cornerOf(*m, a1);
                // For triangles (0, 1, 2) and (2, 1, 3) the shared edge is (1, 2). The first has
                // it at corners 1 and 2, forward, the second at corners 1 and 0, backward, so
                // their orientations agree.
                const bool forwardInO = (oa0 + 1) % 3 == oa1;
                const bool forwardInM = (ma0 + 1) % 3 == ma1;
                // Triangles that run along the edge the same way disagree in
                // orientation: never one smoothing group across it.
                if (forwardInO == forwardInM || faceNormal[*o].Dot(faceNormal[*m]) < cosine)
                    continue;
                // Links chain around a vertex, so two faces of a fan can share a normal although
                // the angle between them exceeds the limit.
                unite(parent, 3 * *o + oa0, 3 * *m + ma0);
                unite(parent, 3 * *o + oa1, 3 * *m + ma1);
            }
    }

    std::vector<uint32_t> number(parent.size());
    uint32_t classes = 0;
    std::vector<uint32_t> source;
    for (uint32_t c = 0; c < parent.size(); ++c) {
        const uint32_t root = rootWithCompression(parent, c);
        // With the two triangles above joined, corners 0 to 5 get the numbers 0, 1, 2, 2, 1, 3,
        // which makes four vertices; with a crease between them there are six. Old vertices that
        // no triangle uses are dropped.
        if (root == c) {
            number[c] = classes++;
            source.push_back(corners[c / 3][c % 3]);
        } else {
            number[c] = number[root];
        }
    }
    oxPointer<oxIndexBuffer> indices = new oxIndexBuffer(3 * triangles, oxIndexBuffer::IBT_32);
    oxPointer<oxVertexBuffer> smoothed = new oxVertexBuffer(old->GetAttributes(), int(classes));
    for (uint32_t k = 0; k < classes; ++k) {
        oxMeshUtils::CopyVertexData(old, smoothed.get(), int(source[k]), int(k));
        smoothed->Normal3(int(k)) = Wm4::Vector3<float>(0.0f, 0.0f, 0.0f);
    }
    for (int t = 0; t < triangles; ++t) {
        const auto& c = corners[size_t(t)];
        Wm4::Vector3<float> p[3];
        for (int k = 0; k < 3; ++k)
            p[k] = old->Position3(int(c[size_t(k)]));
        for (int k = 0; k < 3; ++k) {
            // The edge in arrives at corner k and out leaves it, so the interior angle lies
            // between -in and out. With this weight the cut of a flat area does not matter: one
            // corner of 90 degrees counts as much as two of 45.
            const Wm4::Vector3<float> in = detail::unitOrZero(p[k] - p[(k + 2) % 3]);
            const Wm4::Vector3<float> out = detail::unitOrZero(p[(k + 1) % 3] - p[k]);
            // Rounding can carry the dot product of unit vectors past 1.
            const float cornerAngle = detail::clampedAcos(-in.Dot(out));
            const uint32_t vertex = number[3 * size_t(t) + size_t(k)];
            smoothed->Normal3(int(vertex)) += faceNormal[size_t(t)] * cornerAngle;
            (*indices)[3 * t + k] = int(vertex);
        }
    }
    for (uint32_t k = 0; k < classes; ++k)
        smoothed->Normal3(int(k)) = detail::unitOrZero(smoothed->Normal3(int(k)));
    mesh.setIndexBuffer(indices.get());
    mesh.setVertexBuffer(smoothed.get());
}

} // namespace ox
