/*
 * Improves triangle shape by flipping edges and by moving vertices towards their neighbours, and
 * combines both with clean-up steps in a filter. A flip replaces the shared edge of two triangles
 * by the other diagonal of their quadrilateral. It must update the index buffer, the edge table,
 * the edge lists of the vertices and the valences together, since later edges of the same pass are
 * judged by them. Smoothing changes positions and leaves the triangles alone.
 */
#include "meshlib/core/detail/oxMeshAccess.h"
#include "meshlib/core/oxMeshProcessing.h"
#include "meshlib/core/oxMeshProperties.h"

#include "scenegraph/buffers/oxAttributes.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/geometry/oxGeometry.h"

#include "platform/wm4/Wm4ColorRGB.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iostream>
#include <vector>

namespace ox {

namespace {

constexpr uint32_t kNoEdge = 0xFFFFFFFFu;

void setCorners(oxIndexBuffer& indices, uint32_t t, const std::array<uint32_t, 3>& c)
{
    for (int k = 0; k < 3; ++k) {
        const int i = int(3 * t) + k;
        if (indices.GetIndexType() == oxIndexBuffer::IBT_32)
            indices[i] = int(c[size_t(k)]);
        else
            indices.GetShortData()[i] = uint16_t(c[size_t(k)]);
    }
}

// State of one pass. The references must stay valid for its whole run; valence is a separate copy
// that follows the flips.
struct FlipPass {
    oxVertexBuffer& vertices;
    oxIndexBuffer& indices;
    tEdgeProperty& table;
    std::vector<int> valence;
    bool coloured;

    // The edge joining x and y, looked up in the shorter of their two lists.
    uint32_t findEdge(uint32_t x, uint32_t y) const
    {
        const bool fromY = table.vertexEdges[y].size() < table.vertexEdges[x].size();
        const uint32_t owner = fromY ? y : x;
        const uint32_t other = fromY ? x : y;
        for (uint32_t id : table.vertexEdges[owner]) {
            const tEdge& edge = table.edges[id];
            if ((edge.v0 == owner && edge.v1 == other) || (edge.v1 == owner && edge.v0 == other))
                return id;
        }
        return kNoEdge;
    }

    void paint(uint32_t v, float r, float g, float b)
    {
        if (coloured)
            vertices.Color3(0, int(v)) = Wm4::ColorRGB(r, g, b);
    }

    // The corner of t whose vertex is neither b nor c; false when every
    // corner lies on them (a degenerate triangle).
    bool oppositeCorner(uint32_t t, uint32_t b, uint32_t c, std::array<uint32_t, 3>& corners, int& k) const
    {
        corners = {0, 0, 0};
        for (int i = 0; i < 3; ++i) {
            const int index = int(3 * t) + i;
            corners[size_t(i)] = indices.GetIndexType() == oxIndexBuffer::IBT_32 ? uint32_t(indices[index])
                                                                                 : indices.GetShortData()[index];
        }
        // On failure k ends at 3, which is no corner, so it may be used as an index only after a
        // true result.
        for (k = 0; k < 3; ++k)
            if (corners[size_t(k)] != b && corners[size_t(k)] != c)
                return true;
        return false;
    }

    enum class Move { Done, Mismatch, Missing };

    // Hands the edge (x, y) over from triangle `from` to triangle `to`. A
    // missing edge, or one of which `from` is not a triangle, means that the
    // table no longer describes the mesh.
    Move moveEdge(uint32_t x, uint32_t y, uint32_t from, uint32_t to, uint32_t flipped)
    {
        const uint32_t id = findEdge(x, y);
        if (id == kNoEdge)
            return Move::Missing;
        tEdge& edge = table.edges[id];
        if (edge.t0 == from)
            edge.t0 = to;
        else if (edge.t1 == from)
            edge.t1 = to;
        else
            return Move::Mismatch;
        if (edge.t0 == edge.t1)
            std::cout << "Error: i == j == " << flipped << std::endl;
        return Move::Done;
    }

    // Ends the pass: flips through a table that no longer matches the
    // triangles would reach edges that do not exist.
    static void reportBrokenTable(Move move)
    {
        std::cout << (move == Move::Missing ? "error while flipping edges" : "error : face mismatch") << std::endl;
    }

    // Fills the gap with the last entry. This changes the order, which findEdge does not depend
    // on.
    static bool removeFromList(std::vector<uint32_t>& list, uint32_t id)
    {
        auto it = std::find(list.begin(), list.end(), id);
        if (it == list.end())
            return false;
        *it = list.back();
        list.pop_back();
        return true;
    }

    // A flip reuses the id of the edge it removes, so the number of edges stays fixed and a
    // flipped edge is not visited again in this pass.
    void run()
    {
        const size_t edgeCount = table.edges.size();
        for (size_t a = 0; a < edgeCount; ++a) {
            const tEdge current = table.edges[a];
            if (current.t1 == tEdge::kNoTriangle)
                continue;
            const uint32_t t0 = current.t0, t1 = current.t1;
            std::array<uint32_t, 3> c0, c1;
            int k0 = 0, k1 = 0;
            if (!oppositeCorner(t0, current.v0, current.v1, c0, k0) ||
                !oppositeCorner(t1, current.v0, current.v1, c1, k1))
                continue;
            // Read from d, the first triangle runs d, f, g. The old edge joins f and g, and the
            // new one will join d and e.
            const uint32_t d = c0[size_t(k0)];
            const uint32_t f = c0[size_t((k0 + 1) % 3)];
            const uint32_t g = c0[size_t((k0 + 2) % 3)];
            const uint32_t e = c1[size_t(k1)];
            // If d and e are already joined elsewhere, a flip would put a second edge between the
            // same two vertices.
            if (findEdge(d, e) != kNoEdge)
                continue;

            const Wm4::Vector3<float> pd = vertices.Position3(int(d)), pe = vertices.Position3(int(e));
            const Wm4::Vector3<float> pf = vertices.Position3(int(f)), pg = vertices.Position3(int(g));
            const Wm4::Vector3<float> fg = pg - pf;
            const float length = fg.Length();
            // A corner nearer to the old edge than 5 percent of its length marks a sliver, which
            // asks for a flip whatever the valences. For length 2 the limit is 0.1.
            const float threshold = 0.05f * length;
            const float distD = (pd - pf).Cross(fg).Length() / length;
            const float distE = (pe - pf).Cross(fg).Length() / length;
            auto cube = [](int x) { return x * x * x; };
            // A flip takes an edge from f and g and gives one to d and e, so each term is the
            // valence after the flip minus 6, cubed. Valences 8, 8, 5, 5 score 1 + 1 - 0 - 0 = 2
            // and become 7, 7, 6, 6; four valences of 6 score -4.
            const int score = cube(valence[f] - 7) + cube(valence[g] - 7) - cube(valence[d] - 5) - cube(valence[e] - 5);
            if (!(distD < threshold || distE < threshold || score > 0))
                continue;

            // Where the new edge's line passes the old edge: 0 at g, 1 at f.
            // Near either end the quadrilateral is too close to concave.
            const Wm4::Vector3<double> u(fg.X(), fg.Y(), fg.Z());
            const Wm4::Vector3<double> w(pd.X() - pe.X(), pd.Y() - pe.Y(), pd.Z() - pe.Z());
            const Wm4::Vector3<double> r(pg.X() - pe.X(), pg.Y() - pe.Y(), pg.Z() - pe.Z());
            const double uw = u.Dot(w), ww = w.Dot(w);
            // This is the point of nearest approach of two lines in space, as the four points need
            // not lie in one plane. In the plane, f (0, 0), g (1, 0), d (0.5, 1) and e (0.5, -1)
            // give 4 * 0.5 / 4 = 0.5.
            const double s = (ww * r.Dot(u) - uw * r.Dot(w)) / (ww * u.Dot(u) - uw * uw);
            // The negated test also rejects NaN, which arises when the old edge has no length or d
            // and e coincide.
            if (!(s > 0.01 && s < 0.99))
                continue;

            --valence[f];
            --valence[g];
            ++valence[d];
            ++valence[e];
            // Both triangles follow the round d, f, e, g, which keeps their winding when they were
            // oriented alike before.
            setCorners(indices, t0, {d, f, e});
            setCorners(indices, t1, {d, e, g});
            paint(f, 1, 0, 0);
            paint(g, 1, 0, 0);
            paint(d, 0, 1, 0);
            paint(e, 0, 1, 0);

            if (t0 == t1)
                std::cout << "Error: i == j == " << t0 << std::endl;
            // Sides d-f and e-g stay with their triangles, while f-e passes from t1 to t0 and g-d
            // from t0 to t1. The index buffer is already rewritten here, so a failure ends the
            // pass without undoing the flip.
            if (const Move move = moveEdge(f, e, t1, t0, t0); move != Move::Done) {
                reportBrokenTable(move);
                paint(f, 0, 0, 1);
                paint(g, 0, 1, 0);
                paint(d, 0, 1, 0);
                paint(e, 0, 0, 1);
                return;
            }
            if (const Move move = moveEdge(g, d, t0, t1, t0); move != Move::Done) {
                reportBrokenTable(move);
                paint(f, 0, 1, 0);
                paint(g, 1, 0, 0);
                paint(d, 1, 0, 0);
                paint(e, 0, 1, 0);
                return;
            }
            // The id now stands for the edge d-e, so it must leave the lists of f and g and enter
            // those of d and e, where findEdge looks.
            table.edges[a].v0 = std::min(d, e);
            table.edges[a].v1 = std::max(d, e);
            if (!removeFromList(table.vertexEdges[f], uint32_t(a)) ||
                !removeFromList(table.vertexEdges[g], uint32_t(a))) {
                std::cout << "error while flipping edges" << std::endl;
                return;
            }
            table.vertexEdges[d].push_back(uint32_t(a));
            table.vertexEdges[e].push_back(uint32_t(a));
        }
    }
};

} // namespace

void oxMeshProcessing::FlipEdges(oxGeometry* geometry)
{
    if (!geometry || detail::refusesMeshInput(*geometry, "Edge flips"))
        return;
    if (!geometry->getVertexBuffer() || !geometry->getIndexBuffer())
        return;
    std::vector<std::array<uint32_t, 3>> corners;
    if (!detail::allCorners(*geometry, corners))
        return;
    // The pass works on a reference to the table obtained from properties, so properties has to
    // stay alive until run returns.
    oxMeshProperties properties(geometry);
    tEdgeProperty& table = properties.edges();
    const std::vector<unsigned>& valency = properties.vertexValency().values;
    oxVertexBuffer& vertices = *geometry->getVertexBuffer();
    // Valences become int because the score subtracts up to 7 from them, and 3 - 7 would wrap
    // around in unsigned arithmetic.
    FlipPass pass{vertices, *geometry->getIndexBuffer(), table, std::vector<int>(valency.begin(), valency.end()),
                  vertices.GetAttributes().HasColor(0)};
    pass.run();
}

// Each pass draws a vertex by the fraction lambda towards the average of its neighbours. With a
// null fixed, or for an index past its end, the vertex is free to move. An iterations of 0 still
// runs one pass.
void oxMeshProcessing::SafeLaplacianSmoothing(oxGeometry& geometry, unsigned iterations, float lambda,
                                              const std::vector<bool>* fixed)
{
    if (detail::refusesMeshInput(geometry, "Laplacian smoothing"))
        return;
    oxVertexBuffer* vertices = geometry.getVertexBuffer();
    std::vector<std::array<uint32_t, 3>> corners;
    if (!vertices || !geometry.getIndexBuffer() || !detail::allCorners(geometry, corners))
        return;
    const size_t count = size_t(vertices->GetVertexQuantity());
    std::vector<Wm4::Vector3<float>> sums(count);
    std::vector<unsigned> neighbours(count, 0);
    // Each triangle gives a corner two neighbours. A neighbour reached through two triangles is
    // counted twice here and added twice to the sums, so a vertex with 6 triangles divides by 12.
    // The counts hold for all passes, as the triangles do not change.
    for (const auto& c : corners)
        for (uint32_t v : c)
            neighbours[v] += 2;
    const unsigned passes = std::max(1u, iterations);
    for (unsigned pass = 0; pass < passes; ++pass) {
        std::fill(sums.begin(), sums.end(), Wm4::Vector3<float>(0.0f, 0.0f, 0.0f));
        // The sums are complete before a vertex moves, so the result does not depend on the order
        // of the vertices.
        for (const auto& c : corners) {
            const Wm4::Vector3<float> p0 = vertices->Position3(int(c[0]));
            const Wm4::Vector3<float> p1 = vertices->Position3(int(c[1]));
            const Wm4::Vector3<float> p2 = vertices->Position3(int(c[2]));
            sums[c[0]] += p1 + p2;
            sums[c[1]] += p0 + p2;
            sums[c[2]] += p0 + p1;
        }
        for (size_t v = 0; v < count; ++v) {
            if (neighbours[v] < 2 || (fixed && v < fixed->size() && (*fixed)[v]))
                continue;
            Wm4::Vector3<float>& p = vertices->Position3(int(v));
            p = p * (1.0f - lambda) + sums[v] * lambda / float(neighbours[v]);
        }
    }
}

// Three iterations with smooth set make 15 smoothing passes, three flip passes and one collapse.
// With 0 iterations just the component step runs.
void oxMeshProcessing::Filter(oxGeometry& geometry, bool smooth, unsigned iterations)
{
    if (detail::refusesMeshInput(geometry, "Mesh filter"))
        return;
    KeepSingleConnectedComponent(geometry);
    for (unsigned i = 0; i < iterations; ++i) {
        if (smooth)
            SafeLaplacianSmoothing(geometry, 5, 0.2f, nullptr);
        FlipEdges(&geometry);
        if (i == 0)
            HQEdgeCollapse(geometry, nullptr);
    }
}

} // namespace ox
