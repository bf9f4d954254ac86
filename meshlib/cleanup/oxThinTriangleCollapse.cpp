/*
 * Removes thin triangles by collapsing their shortest edge to its midpoint, working on
 * connectivity tables built once from the index buffer. Corners, edges and neighbour sets keep
 * their old numbers; two parent arrays, one for vertices and one for edges, translate them to the
 * survivors, so a collapse rewrites only a few records. Edges are tried once, in the order the
 * triangles introduced them, each against the state left by earlier collapses. At the end,
 * triangles with two corners on one survivor are dropped and both buffers are rebuilt without
 * unused vertices.
 */
#include "meshlib/core/detail/oxMeshAccess.h"
#include "meshlib/core/oxMeshProcessing.h"

#include "scenegraph/buffers/oxAttributes.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/core/oxPointer.h"

#include "platform/wm4/Wm4ColorRGB.h"

#include <algorithm>
#include <array>
#include <iostream>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace ox {

namespace {

// Stands for "no triangle" in an edge's t1 and for "no such corner" when a triangle has no third
// vertex left.
constexpr uint32_t kNone = 0xFFFFFFFFu;

struct EdgeRecord {
    uint32_t v0, v1, t0, t1;
};

// Follows the parents to the root and points the starting entry at it.
uint32_t rootOf(std::vector<uint32_t>& parent, uint32_t x)
{
    uint32_t root = x;
    while (parent[root] != root)
        root = parent[root];
    parent[x] = root;
    return root;
}

// Thin means an area under 0.3 of the longest squared side, with p0-p1 strictly the shortest side.
// An equilateral triangle gives about 0.43; corners (0,0,0), (1,0,0), (0,2,0) give 1 / 5 = 0.2 and
// pass. The argument order matters, since only p0-p1 is offered for collapse. Three coincident
// points divide 0 by 0, and the comparison with NaN is false.
bool isThin(const Wm4::Vector3<float>& p0, const Wm4::Vector3<float>& p1, const Wm4::Vector3<float>& p2)
{
    const float e01 = (p1 - p0).SquaredLength();
    const float e12 = (p2 - p1).SquaredLength();
    const float e20 = (p0 - p2).SquaredLength();
    const float area = (p0 - p2).Cross(p1 - p0).Length() * 0.5f;
    return area / std::max({e01, e12, e20}) < 0.3f && e01 < e12 && e01 < e20;
}

} // namespace

void oxMeshProcessing::CollapseThinTriangles(oxTriMesh& mesh)
{
    if (detail::refusesMeshInput(mesh, "Thin triangle collapse"))
        return;
    oxVertexBuffer* buffer = mesh.getVertexBuffer();
    if (!buffer || !mesh.getIndexBuffer())
        return;
    const int triangles = detail::triangleCount(mesh);
    const int vertices = buffer->GetVertexQuantity();
    std::vector<std::array<uint32_t, 3>> corners;
    if (!detail::allCorners(mesh, corners))
        return;
    const bool coloured = buffer->GetAttributes().HasColor(0);

    std::vector<EdgeRecord> edges;
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> edgeIndex;
    std::vector<std::array<uint32_t, 3>> triangleEdges(static_cast<size_t>(triangles));
    std::vector<int> valence(static_cast<size_t>(vertices), 0);
    std::vector<std::set<uint32_t>> neighbours(static_cast<size_t>(vertices));
    for (uint32_t t = 0; t < uint32_t(triangles); ++t) {
        const auto& c = corners[t];
        if (c[0] == c[1] || c[1] == c[2] || c[2] == c[0])
            std::cout << "error starting mesh" << std::endl;
        for (int k = 0; k < 3; ++k) {
            const uint32_t a = c[size_t(k)], b = c[size_t((k + 1) % 3)];
            // The smaller index goes first, so both directions of an edge find the same record.
            const auto key = std::make_pair(std::min(a, b), std::max(a, b));
            auto [it, inserted] = edgeIndex.insert({key, uint32_t(edges.size())});
            if (inserted)
                edges.push_back({key.first, key.second, t, kNone});
            else
                edges[it->second].t1 = t;
            triangleEdges[t][size_t(k)] = it->second;
            // Each triangle adds only the corner before a; the corner after it comes from the
            // triangle across edge a-b, where that one runs the other way round.
            neighbours[a].insert(c[size_t((k + 2) % 3)]);
            // Valence counts the triangle corners at a vertex, not its edges.
            ++valence[a];
        }
    }
    // Colour set 0 turns into a picture of the run: red for untouched vertices, blue for merged
    // ones, green where the run stopped on an error.
    if (coloured)
        for (int v = 0; v < vertices; ++v)
            buffer->Color3(0, v) = Wm4::ColorRGB(1.0f, 0.2f, 0.2f);

    std::vector<uint32_t> vertexParent(static_cast<size_t>(vertices));
    for (size_t v = 0; v < vertexParent.size(); ++v)
        vertexParent[v] = uint32_t(v);
    std::vector<uint32_t> edgeParent(edges.size());
    for (size_t e = 0; e < edgeParent.size(); ++e)
        edgeParent[e] = uint32_t(e);

    auto markFailure = [&](uint32_t a, uint32_t b) {
        if (coloured) {
            buffer->Color3(0, int(a)) = Wm4::ColorRGB(0.2f, 1.0f, 0.2f);
            buffer->Color3(0, int(b)) = Wm4::ColorRGB(0.2f, 1.0f, 0.2f);
        }
    };
    for (uint32_t e = 0; e < edges.size(); ++e) {
        // An edge merged into another is skipped. Its survivor has its own turn, which may already
        // be past.
        if (rootOf(edgeParent, e) != e)
            continue;
        // Both sides name the same triangle when its corners repeat, as (4, 4, 7) does for edge
        // 4-7.
        const EdgeRecord record = edges[e];
        // A boundary edge has no second triangle to collapse with.
        if (record.t1 == kNone || record.t0 == record.t1)
            continue;
        const uint32_t r0 = rootOf(vertexParent, record.v0);
        const uint32_t r1 = rootOf(vertexParent, record.v1);
        if (r0 == r1)
            continue;
        auto opposite = [&](uint32_t t) {
            for (uint32_t v : corners[t]) {
                const uint32_t r = rootOf(vertexParent, v);
                if (r != r0 && r != r1)
                    return r;
            }
            return kNone;
        };
        const uint32_t l = opposite(record.t0);
        const uint32_t o = opposite(record.t1);
        if (l == kNone || o == kNone) {
            std::cout << (l == kNone ? "error ki" : "error kj") << std::endl;
            markFailure(r0, r1);
            break;
        }
        // Each opposite vertex loses one triangle in the collapse. From valence 3 it would be left
        // with two, lying back to back on the same three vertices.
        if (!(valence[l] > 3 && valence[o] > 3))
            continue;
        const Wm4::Vector3<float> p0 = buffer->Position3(int(r0));
        const Wm4::Vector3<float> p1 = buffer->Position3(int(r1));
        if (!isThin(p0, p1, buffer->Position3(int(l))) && !isThin(p0, p1, buffer->Position3(int(o))))
            continue;
        std::set<uint32_t> rootsAround1;
        for (uint32_t n : neighbours[r1])
            rootsAround1.insert(rootOf(vertexParent, n));
        // The two ends may share only the opposite vertices l and o. With a further common
        // neighbour, the merge would lay two more edges onto each other without removing a
        // triangle between them, pinching the surface. The sets hold old numbers, hence the
        // translation to roots.
        bool linked = false;
        for (uint32_t n : neighbours[r0]) {
            const uint32_t r = rootOf(vertexParent, n);
            if (r != l && r != o && rootsAround1.count(r)) {
                linked = true;
                break;
            }
        }
        if (linked)
            continue;

        bool failed = false;
        // Each of the two triangles shrinks to a line, so its two other edges become one: w, on
        // the r0 side, survives and takes over the triangle beyond v. With w between u and 5 and v
        // between u and 8, w ends up between 8 and 5. This has to run before the vertices are
        // merged, because r0 and r1 tell v from w.
        for (uint32_t u : {record.t0, record.t1}) {
            uint32_t a = rootOf(edgeParent, triangleEdges[u][0]);
            uint32_t b = rootOf(edgeParent, triangleEdges[u][1]);
            const uint32_t c = rootOf(edgeParent, triangleEdges[u][2]);
            if (a == e)
                a = c;
            else if (b == e)
                b = c;
            else if (c != e) {
                std::cout << "error indexed edge";
                failed = true;
                continue;
            }
            if (a == b) {
                std::cout << "error fused edge";
                failed = true;
                continue;
            }
            auto hasR1 = [&](uint32_t edge) {
                return rootOf(vertexParent, edges[edge].v0) == r1 || rootOf(vertexParent, edges[edge].v1) == r1;
            };
            const uint32_t v = hasR1(a) ? a : b;
            const uint32_t w = v == a ? b : a;
            EdgeRecord& vr = edges[v];
            EdgeRecord& wr = edges[w];
            if ((vr.t0 != u && vr.t1 != u) || (wr.t0 != u && wr.t1 != u)) {
                std::cout << "error edge face" << std::endl;
                failed = true;
                continue;
            }
            const uint32_t other = vr.t0 == u ? vr.t1 : vr.t0;
            if (wr.t0 == u)
                wr.t0 = other;
            else
                wr.t1 = other;
            edgeParent[v] = w;
        }
        --valence[l];
        --valence[o];
        std::set<uint32_t> merged;
        for (uint32_t n : neighbours[r0])
            if (n != r1)
                merged.insert(rootOf(vertexParent, n));
        for (uint32_t n : neighbours[r1])
            if (n != r0)
                merged.insert(rootOf(vertexParent, n));
        const uint32_t s = std::min(r0, r1);
        const uint32_t g = std::max(r0, r1);
        vertexParent[g] = s;
        // Both vanishing triangles were counted at both ends, which makes 4: two vertices of
        // valence 6 give one of 8.
        valence[s] = valence[s] + valence[g] - 4;
        buffer->Position3(int(s)) = (p0 + p1) * 0.5f;
        if (coloured)
            buffer->Color3(0, int(s)) = Wm4::ColorRGB(0.2f, 0.2f, 1.0f);
        // Older numbers in the sets may translate to r0 or r1 themselves; without this the merged
        // vertex would be its own neighbour.
        merged.erase(s);
        merged.erase(g);
        neighbours[s] = std::move(merged);
        neighbours[g].clear();
        // An error ends the search for further edges, but the rebuild below still runs with what
        // was collapsed so far.
        if (failed) {
            markFailure(r0, r1);
            break;
        }
    }

    std::vector<uint32_t> kept;
    std::vector<bool> used(static_cast<size_t>(vertices), false);
    for (const auto& c : corners) {
        const uint32_t a = rootOf(vertexParent, c[0]), b = rootOf(vertexParent, c[1]), d = rootOf(vertexParent, c[2]);
        // Two corners on one root mean the triangle was collapsed.
        if (a == b || b == d || d == a)
            continue;
        kept.insert(kept.end(), {a, b, d});
        used[a] = used[b] = used[d] = true;
    }
    std::vector<uint32_t> newIndex(static_cast<size_t>(vertices), 0);
    uint32_t count = 0;
    // Survivors keep their relative order: with vertices 0, 2 and 3 in use, they become 0, 1 and
    // 2.
    for (size_t v = 0; v < used.size(); ++v)
        if (used[v])
            newIndex[v] = count++;
    oxPointer<oxIndexBuffer> indices = new oxIndexBuffer(int(kept.size()), oxIndexBuffer::IBT_32);
    for (size_t i = 0; i < kept.size(); ++i)
        (*indices)[int(i)] = int(newIndex[kept[i]]);
    oxAttributes layout = buffer->GetAttributes();
    // Normals are left out of the new layout: vertices have moved, and the old ones would no
    // longer fit the surface.
    layout.SetNormalChannels(0);
    oxPointer<oxVertexBuffer> compacted = new oxVertexBuffer(layout, int(count));
    for (size_t v = 0; v < used.size(); ++v) {
        if (!used[v])
            continue;
        compacted->Position3(int(newIndex[v])) = buffer->Position3(int(v));
        if (coloured)
            compacted->Color3(0, int(newIndex[v])) = buffer->Color3(0, int(v));
    }
    mesh.setVertexBuffer(compacted.get());
    mesh.setIndexBuffer(indices.get());
}

} // namespace ox
