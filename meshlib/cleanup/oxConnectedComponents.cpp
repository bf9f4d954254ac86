/*
 * Splits triangle meshes into connected components and removes unwanted ones by rebuilding the
 * vertex and index buffers. Triangles are connected when they share an edge; a common vertex alone
 * is not enough. Both removal functions check the input, choose the triangles to keep, let
 * compact() renumber the vertices still in use, fill new buffers from the old ones and then swap
 * them in. The old buffers must stay attached until both new ones are complete, because the
 * corners are still read through the mesh. Input that fails the checks is left as it was.
 */
#include "meshlib/core/detail/oxMeshAccess.h"
#include "meshlib/core/oxMeshProcessing.h"
#include "meshlib/core/oxMeshProperties.h"

#include "scenegraph/buffers/oxAttributes.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/core/oxPointer.h"
#include "scenegraph/geometry/oxGeometry.h"

#include "platform/wm4/Wm4ColorRGB.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <limits>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace ox {

namespace {

// Serves as "no component yet" for triangles and as "no vertex yet" in Extreme below.
constexpr unsigned kUnlabelled = 0xFFFFFFFFu;

// The kept triangles (ascending) with their vertices renumbered in ascending
// order, as new buffers: position, normal when asked and colour set 0.
struct Compacted {
    std::vector<uint32_t> triangles;
    std::vector<bool> used;
    // Valid only where used is true. Unused vertices hold 0, which is also a real new number, so
    // test used first.
    std::vector<uint32_t> newIndex;
    uint32_t vertexCount = 0;
};

// Every corner must be below vertices, which the callers establish with cornersValid(). The order
// of the vertices is kept: if the kept triangles use 2, 5 and 7, these become 0, 1 and 2.
Compacted compact(const oxTriMesh& mesh, const std::vector<uint32_t>& keptTriangles, int vertices)
{
    Compacted c;
    c.triangles = keptTriangles;
    c.used.assign(size_t(vertices), false);
    for (uint32_t t : keptTriangles)
        for (uint32_t v : detail::corners(mesh, int(t)))
            c.used[v] = true;
    c.newIndex.assign(size_t(vertices), 0);
    for (size_t v = 0; v < c.used.size(); ++v)
        if (c.used[v])
            c.newIndex[v] = c.vertexCount++;
    return c;
}

// Keeps the order of the triangles and of their corners, so the winding is unchanged. The caller
// takes ownership of the new buffer, and must call this while mesh still has its old indices.
oxIndexBuffer* indexBufferOf(const oxTriMesh& mesh, const Compacted& c)
{
    auto* indices = new oxIndexBuffer(int(3 * c.triangles.size()), oxIndexBuffer::IBT_32);
    int written = 0;
    for (uint32_t t : c.triangles)
        for (uint32_t v : detail::corners(mesh, int(t)))
            (*indices)[written++] = int(c.newIndex[v]);
    return indices;
}

// Guards the unchecked vector accesses in compact(). The comparison is unsigned, so a negative
// index turns into a huge number and is rejected as well.
bool cornersValid(const oxTriMesh& mesh, int triangles, int vertices)
{
    for (int t = 0; t < triangles; ++t)
        for (uint32_t v : detail::corners(mesh, t))
            if (v >= uint32_t(vertices))
                return false;
    return true;
}

} // namespace

// Flood fill over shared edges. Components are numbered from 0 in the order of their lowest
// triangle: triangles (0,1,2), (2,1,3) and (4,5,6) get the labels 0, 0, 1 and the result is 2. An
// edge with three or more triangles connects them all.
unsigned oxMeshProcessing::ClusterizeConnectedComponents(const oxTriMesh& mesh, std::vector<unsigned>& labels)
{
    if (detail::refusesMeshInput(mesh, "Connected components")) {
        labels.clear();
        return 0;
    }
    const int triangles = std::max(0, mesh.GetTriangleQuantity());
    labels.assign(size_t(triangles), kUnlabelled);
    std::map<std::pair<int, int>, std::vector<unsigned>> edgeTriangles;
    std::vector<std::array<int, 3>> corners(static_cast<size_t>(triangles));
    // Neighbouring triangles usually run along their common edge in opposite directions; putting
    // the smaller index first gives both the same key.
    auto edgeOf = [](int a, int b) { return std::make_pair(std::min(a, b), std::max(a, b)); };
    for (int t = 0; t < triangles; ++t) {
        auto& c = corners[size_t(t)];
        mesh.GetTriangle(t, c[0], c[1], c[2]);
        for (int k = 0; k < 3; ++k)
            edgeTriangles[edgeOf(c[size_t(k)], c[size_t((k + 1) % 3)])].push_back(unsigned(t));
    }
    unsigned components = 0;
    std::deque<unsigned> queue;
    for (int start = 0; start < triangles; ++start) {
        if (labels[size_t(start)] != kUnlabelled)
            continue;
        labels[size_t(start)] = components;
        queue.push_back(unsigned(start));
        while (!queue.empty()) {
            const unsigned t = queue.front();
            queue.pop_front();
            const auto& c = corners[t];
            for (int k = 0; k < 3; ++k)
                for (unsigned other : edgeTriangles[edgeOf(c[size_t(k)], c[size_t((k + 1) % 3)])])
                    if (labels[other] == kUnlabelled) {
                        // Labelled on entering the queue, not on leaving it, so that no triangle
                        // is queued twice.
                        labels[other] = components;
                        queue.push_back(other);
                    }
        }
        ++components;
    }
    return components;
}

// Keeps the component with the most triangles, whatever its area. It walks the edge table of
// oxMeshProperties, which names up to two triangles per edge, instead of calling
// ClusterizeConnectedComponents.
void oxMeshProcessing::KeepSingleConnectedComponent(oxGeometry& geometry)
{
    if (detail::refusesMeshInput(geometry, "Largest component"))
        return;
    oxVertexBuffer* oldVertices = geometry.getVertexBuffer();
    if (!oldVertices || !geometry.getIndexBuffer())
        return;
    const int triangles = detail::triangleCount(geometry);
    const int vertices = oldVertices->GetVertexQuantity();
    if (!cornersValid(geometry, triangles, vertices))
        return;
    std::vector<uint32_t> best;
    {
        oxMeshProperties properties(&geometry);
        const tEdgeProperty& table = properties.edges();
        std::vector<uint32_t> label(size_t(triangles), 0);
        // Starts at 1 because 0 marks an unvisited triangle here.
        uint32_t current = 1;
        for (int start = 0; start < triangles; ++start) {
            if (label[size_t(start)] != 0)
                continue;
            std::vector<uint32_t> members;
            // A set, since triangles are labelled only when taken out: one reached from two
            // neighbours is still pending once.
            std::set<uint32_t> work = {uint32_t(start)};
            while (!work.empty()) {
                const uint32_t t = *work.begin();
                work.erase(work.begin());
                label[t] = current;
                members.push_back(t);
                for (uint32_t e : table.triangleEdges[t]) {
                    const tEdge& edge = table.edges[e];
                    const uint32_t other = edge.t0 == t ? edge.t1 : edge.t0;
                    if (other != tEdge::kNoTriangle && label[other] == 0)
                        work.insert(other);
                }
            }
            // Strictly greater, so among equally large components the one with the lowest triangle
            // wins.
            if (members.size() > best.size()) {
                // The walk can leave the index order: if 0 borders 5 and 5 borders 3, members is
                // 0, 5, 3. Sorting restores the mesh's own order.
                std::sort(members.begin(), members.end());
                best = std::move(members);
            }
            ++current;
        }
    }
    const Compacted c = compact(geometry, best, vertices);
    const oxAttributes& layout = oldVertices->GetAttributes();
    oxPointer<oxVertexBuffer> newVertices = new oxVertexBuffer(layout, int(c.vertexCount));
    for (int v = 0; v < vertices; ++v) {
        if (!c.used[size_t(v)])
            continue;
        const int n = int(c.newIndex[size_t(v)]);
        newVertices->Position3(n) = oldVertices->Position3(v);
        if (layout.HasNormal())
            newVertices->Normal3(n) = oldVertices->Normal3(v);
        // Colour set 0 becomes white here; EraseComponentsWithInvertedNormals copies the old
        // colours instead.
        if (layout.HasColor(0))
            newVertices->Color3(0, n) = Wm4::ColorRGB(1.0f, 1.0f, 1.0f);
    }
    oxPointer<oxIndexBuffer> newIndices = indexBufferOf(geometry, c);
    geometry.setVertexBuffer(newVertices.get());
    geometry.setIndexBuffer(newIndices.get());
}

// Judges each component at its vertex with the smallest x. On a closed surface wound outwards the
// faces there point towards negative x, so a positive sum means that it is inside out. For a unit
// cube the face at x = 0 gives -1 and the cube stays; with reversed winding it gives +1 and the
// cube goes. The stored vertex normals play no part.
void oxMeshProcessing::EraseComponentsWithInvertedNormals(oxTriMesh& mesh)
{
    if (detail::refusesMeshInput(mesh, "Inverted component removal"))
        return;
    oxVertexBuffer* oldVertices = mesh.getVertexBuffer();
    if (!oldVertices || !mesh.getIndexBuffer())
        return;
    const int triangles = detail::triangleCount(mesh);
    const int vertices = oldVertices->GetVertexQuantity();
    if (!cornersValid(mesh, triangles, vertices))
        return;
    std::vector<unsigned> labels;
    const unsigned components = ClusterizeConnectedComponents(mesh, labels);
    struct Extreme {
        uint32_t vertex = kUnlabelled;
        // Infinity lets the first finite corner of the component become the extreme.
        float smallestX = std::numeric_limits<float>::infinity();
        Wm4::Vector3<float> normal{0.0f, 0.0f, 0.0f};
    };
    std::vector<Extreme> extremes(components);
    for (int t = 0; t < triangles; ++t) {
        const auto corners = detail::corners(mesh, t);
        Extreme& c = extremes[labels[size_t(t)]];
        const Wm4::Vector3<float> p[3] = {oldVertices->Position3(int(corners[0])),
                                          oldVertices->Position3(int(corners[1])),
                                          oldVertices->Position3(int(corners[2]))};
        const Wm4::Vector3<float> n = detail::unitOrZero((p[1] - p[0]).Cross(p[2] - p[0]));
        // Adding comes before the search for a new extreme, so the triangle that finds the vertex
        // counts once, through the assignment below. No earlier triangle at that vertex is missed,
        // as it would have found the vertex itself.
        if (c.vertex == corners[0] || c.vertex == corners[1] || c.vertex == corners[2])
            c.normal += n;
        for (int k = 0; k < 3; ++k)
            if (p[k].X() < c.smallestX) {
                c.normal = n;
                c.vertex = corners[size_t(k)];
                c.smallestX = p[k].X();
            }
    }
    std::vector<uint32_t> kept;
    // Written as "not greater" so that a zero sum, or one that is not a number, keeps the
    // component.
    for (int t = 0; t < triangles; ++t)
        if (!(extremes[labels[size_t(t)]].normal.X() > 0.0f))
            kept.push_back(uint32_t(t));
    const Compacted c = compact(mesh, kept, vertices);
    const oxAttributes& oldLayout = oldVertices->GetAttributes();
    // A fresh layout with just the attributes copied below; any others of the old buffer are
    // dropped.
    oxAttributes layout;
    layout.SetPositionChannels(3);
    if (oldLayout.HasNormal())
        layout.SetNormalChannels(3);
    if (oldLayout.HasColor(0))
        layout.SetColorChannels(0, 3);
    oxPointer<oxVertexBuffer> newVertices = new oxVertexBuffer(layout, int(c.vertexCount));
    for (int v = 0; v < vertices; ++v) {
        if (!c.used[size_t(v)])
            continue;
        const int n = int(c.newIndex[size_t(v)]);
        newVertices->Position3(n) = oldVertices->Position3(v);
        if (oldLayout.HasNormal())
            newVertices->Normal3(n) = oldVertices->Normal3(v);
        if (oldLayout.HasColor(0))
            newVertices->Color3(0, n) = oldVertices->Color3(0, v);
    }
    oxPointer<oxIndexBuffer> newIndices = indexBufferOf(mesh, c);
    mesh.setVertexBuffer(newVertices.get());
    mesh.setIndexBuffer(newIndices.get());
}

} // namespace ox
