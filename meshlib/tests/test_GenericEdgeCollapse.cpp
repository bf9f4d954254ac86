#include "oxMeshLibTestMeshes.h"

#include "meshlib/core/oxMeshProcessing.h"
#include "meshlib/core/oxMeshProperties.h"
#include "meshlib/simplification/oxQuadricErrorMetric.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <numeric>
#include <set>
#include <string>

namespace ox {
namespace {

using test::MeshData;
using test::Vec3;

// The collapse's own connectivity for a fresh mesh, for the metric alone.
struct CollapseConnectivity {
    std::vector<tEdge> edges;
    std::vector<unsigned> vertexParents, edgeParents;
    oxQuadricErrorMetric::VertexMaps vertexMaps;
    std::vector<float> costs;

    explicit CollapseConnectivity(const MeshData& m)
    {
        std::map<std::pair<unsigned, unsigned>, unsigned> index;
        vertexMaps.resize(m.positions.size());
        for (unsigned t = 0; t * 3 < m.indices.size(); ++t)
            for (int side = 0; side < 3; ++side) {
                const unsigned a = m.indices[3 * t + side], b = m.indices[3 * t + (side + 1) % 3];
                const auto key = std::make_pair(std::min(a, b), std::max(a, b));
                auto [it, inserted] = index.emplace(key, unsigned(edges.size()));
                if (inserted)
                    edges.push_back(tEdge{key.first, key.second, t, tEdge::kNoTriangle});
                else
                    edges[it->second].t1 = t;
                vertexMaps[b][a] = it->second;
            }
        vertexParents.resize(m.positions.size());
        std::iota(vertexParents.begin(), vertexParents.end(), 0u);
        edgeParents.resize(edges.size());
        std::iota(edgeParents.begin(), edgeParents.end(), 0u);
        costs.resize(edges.size());
    }
    unsigned edgeOf(unsigned a, unsigned b) const
    {
        for (unsigned e = 0; e < edges.size(); ++e)
            if (edges[e].v0 == std::min(a, b) && edges[e].v1 == std::max(a, b))
                return e;
        return UINT32_MAX;
    }
};

// A flat disk: vertex 0 at (-0.5, 0) and vertex 1 at (0.5, 0), both inner,
// with va and vb triangles around them; the rim lies on the unit circle.
MeshData twoFanDisk(int va, int vb)
{
    MeshData m;
    m.positions = {Vec3(-0.5f, 0, 0), Vec3(0.5f, 0, 0), Vec3(0, 1, 0), Vec3(0, -1, 0)};
    m.indices = {0, 1, 2, 1, 0, 3};
    const float pi = 3.14159265f;
    // Each fan sweeps half the circle counter-clockwise, from `first` to `last`.
    auto fan = [&](uint32_t centre, int valence, float start, uint32_t first, uint32_t last) {
        uint32_t previous = first;
        const int steps = valence - 2;
        for (int k = 1; k <= steps; ++k) {
            uint32_t next = last;
            if (k < steps) {
                const float angle = start + pi * float(k) / float(steps);
                next = uint32_t(m.positions.size());
                m.positions.emplace_back(std::cos(angle), std::sin(angle), 0.0f);
            }
            m.indices.insert(m.indices.end(), {centre, previous, next});
            previous = next;
        }
    };
    fan(0, va, pi / 2, 2, 3);
    fan(1, vb, -pi / 2, 3, 2);
    return m;
}

TEST(QuadricErrorMetricCases, FlatFoldSliverAndRegularisation)
{
    // Flat: an inner edge of a grid costs nothing and its vertex stays in the plane.
    const MeshData plane = test::grid(4);
    auto flat = test::makeGeometry(plane);
    CollapseConnectivity c(plane);
    oxQuadricErrorMetric metric;
    metric.init(*flat, c.edges, c.vertexParents, c.edgeParents, c.vertexMaps, c.costs);
    Vec3 at;
    const float cost =
        metric.estimateEdgeCost(c.edgeOf(6, 7), *flat, c.edges, c.vertexParents, c.edgeParents, c.vertexMaps, at);
    EXPECT_NEAR(cost, 0.0f, 1e-6f);
    EXPECT_NEAR(at.Z(), 0.0f, 1e-5f);
    EXPECT_NEAR(at.X(), (plane.positions[6].X() + plane.positions[7].X()) / 2, 1e-3f) << "pulled to the midpoint";

    // Fold: the dented fan's apex moved onto vertex 1 turns (0, 2, 3) over.
    MeshData fan;
    fan.positions = {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0.3f, 0.1f, 0), Vec3(0, 1, 0), Vec3(-1, 0, 0), Vec3(0, -1, 0)};
    fan.indices = {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 5, 0, 5, 1};
    // Vertex 1 is held where it is by a sliver along the x axis.
    fan.positions.push_back(Vec3(3, 0.0001f, 0));
    fan.indices.insert(fan.indices.end(), {1, 6, 5});
    auto folded = test::makeGeometry(fan);
    CollapseConnectivity f(fan);
    oxQuadricErrorMetric foldMetric(0.0f);
    foldMetric.init(*folded, f.edges, f.vertexParents, f.edgeParents, f.vertexMaps, f.costs);
    Vec3 where;
    (void)where;
    bool anyInfinite = false;
    for (unsigned e = 0; e < f.edges.size(); ++e)
        anyInfinite = anyInfinite || std::isinf(f.costs[e]);
    EXPECT_TRUE(anyInfinite) << "some collapse of the dented fan turns a triangle over";

    // Sliver: it adds nothing to the plane quadrics, only to the placement.
    MeshData sliver;
    sliver.positions = {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0.5f, 0.001f, 0)};
    sliver.indices = {0, 1, 2};
    auto thin = test::makeGeometry(sliver);
    CollapseConnectivity s(sliver);
    oxQuadricErrorMetric sliverMetric;
    sliverMetric.init(*thin, s.edges, s.vertexParents, s.edgeParents, s.vertexMaps, s.costs);
    for (int v = 0; v < 3; ++v) {
        float plain = 0.0f, all = 0.0f;
        for (int r = 0; r < 4; ++r)
            for (int col = 0; col < 4; ++col) {
                plain += std::fabs(sliverMetric.planeQuadric(size_t(v))[r][col]);
                all += std::fabs(sliverMetric.allQuadric(size_t(v))[r][col]);
            }
        EXPECT_EQ(plain, 0.0f);
        EXPECT_GT(all, 0.0f);
    }
    for (float cost : s.costs)
        EXPECT_EQ(cost, 0.0f) << "a sliver never raises a cost";

    // Valence: a flat disk whose inner edge joins two vertices of the given
    // valences; the merged vertex would be left with va + vb - 4 triangles.
    struct ValenceRow {
        int va, vb;
        bool finite;
    };
    for (const ValenceRow row : {ValenceRow{7, 7, true}, ValenceRow{7, 8, false}, ValenceRow{6, 7, true}}) {
        const MeshData disk = twoFanDisk(row.va, row.vb);
        auto g = test::makeGeometry(disk);
        CollapseConnectivity d(disk);
        oxQuadricErrorMetric valenceMetric;
        valenceMetric.init(*g, d.edges, d.vertexParents, d.edgeParents, d.vertexMaps, d.costs);
        const float joined = d.costs[d.edgeOf(0, 1)];
        EXPECT_EQ(std::isfinite(joined), row.finite) << row.va << " + " << row.vb << ": " << joined;
        if (row.finite) {
            EXPECT_NEAR(joined, 0.0f, 1e-6f) << row.va << " + " << row.vb;
        }
    }
}

int directedEdgeCount(const oxTriMesh& mesh, std::map<std::pair<int, int>, int>* directed = nullptr)
{
    std::map<std::pair<int, int>, int> uses;
    const oxIndexBuffer& idx = *mesh.getIndexBuffer();
    for (int i = 0; i < idx.GetIndexQuantity(); i += 3)
        for (int k = 0; k < 3; ++k)
            ++uses[{idx[i + k], idx[i + (k + 1) % 3]}];
    if (directed)
        *directed = uses;
    return int(uses.size()) / 2;
}

// The gathered rings are a second reading of the same maps: every edge of
// a noisy sphere with some high-valence vertices (more than ten triangles
// around), and of an open grid, checks as the plain gathering does while
// the rings are kept across edges and after they are forgotten.
TEST(QuadricErrorMetricCases, KeptRingsCheckEveryEdgeAsThePlainGathering)
{
    MeshData fanned = test::noisy(test::icosphere(2), 0.05f, 8);
    // Split a few triangles at their centre: their corners gain triangles.
    for (unsigned t = 0; t < 12; t += 3) {
        const unsigned a = fanned.indices[3 * t], b = fanned.indices[3 * t + 1], c = fanned.indices[3 * t + 2];
        const unsigned m = unsigned(fanned.positions.size());
        fanned.positions.push_back((fanned.positions[a] + fanned.positions[b] + fanned.positions[c]) / 3.0f);
        fanned.indices[3 * t + 2] = m;
        fanned.indices.insert(fanned.indices.end(), {b, c, m, c, a, m});
    }
    size_t infinite = 0;
    for (const MeshData& m : {fanned, test::noisy(test::grid(6), 0.02f, 4)}) {
        auto geometry = test::makeGeometry(m);
        CollapseConnectivity c(m);
        oxQuadricErrorMetric metric;
        metric.init(*geometry, c.edges, c.vertexParents, c.edgeParents, c.vertexMaps, c.costs);
        oxQuadricErrorMetric::RingMemo rings;
        rings.reset(m.positions.size());
        for (int pass = 0; pass < 2; ++pass)
            for (unsigned e = 0; e < c.edges.size(); ++e) {
                const unsigned r0 = c.edges[e].v0, r1 = c.edges[e].v1;
                Vec3 at;
                const float cost = metric.placementCost(r0, r1, *geometry, at);
                const float plain = metric.checkedCost(e, r0, r1, cost, at, *geometry, c.edges, c.vertexParents,
                                                       c.edgeParents, c.vertexMaps);
                const float kept = metric.checkedCost(e, r0, r1, cost, at, *geometry, c.edges, c.vertexParents,
                                                      c.edgeParents, c.vertexMaps, rings);
                EXPECT_EQ(kept, plain) << "edge " << e << " pass " << pass;
                EXPECT_EQ(c.costs[e], plain) << "edge " << e;
                infinite += std::isinf(plain) ? 1 : 0;
                if (pass == 1)
                    rings.forget();
            }
    }
    EXPECT_GT(infinite, 0u) << "some edges should fold over or gather too many triangles";
}

TEST(GenericEdgeCollapse, ClosedMeshesStayClosedManifoldsWithTheirTopology)
{
    for (const auto& [name, mesh] : std::vector<std::pair<std::string, MeshData>>{{"icosphere", test::icosphere(3)},
                                                                                  {"torus", test::torus(32, 16)}}) {
        auto g = test::makeGeometry(mesh);
        const int T = int(mesh.indices.size() / 3);
        const int before = int(mesh.positions.size()) - directedEdgeCount(*g) + T;
        oxQuadricErrorMetric metric;
        oxMeshProcessing::GenericEdgeCollapse(*g, metric, unsigned(T / 4), 1.0f, nullptr, nullptr);
        const int after_T = g->getIndexBuffer()->GetIndexQuantity() / 3;
        EXPECT_LT(after_T, T * 6 / 10) << name;
        EXPECT_GE(after_T, T / 4) << name;
        std::map<std::pair<int, int>, int> directed;
        const int E = directedEdgeCount(*g, &directed);
        for (const auto& [edge, uses] : directed) {
            EXPECT_EQ(uses, 1) << name << ": each directed edge once";
            EXPECT_EQ(directed.count({edge.second, edge.first}), 1u) << name << ": and its twin, so closed";
        }
        EXPECT_EQ(g->getVertexBuffer()->GetVertexQuantity() - E + after_T, before) << name << ": Euler characteristic";
        // No triangle faces inwards (both shapes surround the origin's axis).
        const oxIndexBuffer& idx = *g->getIndexBuffer();
        const oxVertexBuffer& vb = *g->getVertexBuffer();
        for (int i = 0; i < idx.GetIndexQuantity(); i += 3) {
            const Vec3 a = vb.Position3(idx[i]), b = vb.Position3(idx[i + 1]), c = vb.Position3(idx[i + 2]);
            const Vec3 centre = (a + b + c) / 3.0f;
            Vec3 outward = centre;
            if (name == "torus") {
                Vec3 ring(centre.X(), centre.Y(), 0.0f);
                ring.Normalize();
                outward = centre - ring;
            }
            EXPECT_GT((b - a).Cross(c - a).Dot(outward), 0.0f) << name << " triangle " << i / 3;
        }
    }
}

TEST(GenericEdgeCollapse, TheCollapseSequenceIsReproducedExactly)
{
    // What the loop keeps from one collapse to the next (placements, the
    // triangles around each vertex, the heap's order of equal costs) must
    // give the very result of looking everything up afresh; a stale entry
    // moves a vertex or refuses a collapse somewhere. The fingerprint of
    // that result was taken when every cost was made from scratch.
    struct Row {
        const char* name;
        MeshData mesh;
        unsigned percent;
        uint64_t fingerprint;
        bool halfMasked = false;
    };
    const std::vector<Row> rows = {
        {"noisy sphere", test::noisy(test::icosphere(4), 0.01f, 3), 10, 0xb87922ef61629f69ull},
        {"torus", test::torus(96, 48), 10, 0x0938ad151d186bbdull},
        {"noisy grid", test::noisy(test::grid(40), 0.01f, 9), 25, 0x2266c44aa35f8310ull},
        // Every inner edge of a flat grid costs 0: the order of equal costs decides.
        {"flat grid", test::grid(30), 25, 0xcc3e0cc99a83734full},
        {"noisy sphere, every other triangle masked", test::noisy(test::icosphere(4), 0.01f, 3), 10, 0x7ba512407e6d87a3ull, true},
    };
    for (const Row& row : rows) {
        auto g = test::makeGeometry(row.mesh);
        const unsigned T = unsigned(row.mesh.indices.size() / 3);
        std::vector<bool> mask(T);
        for (unsigned t = 0; t < T; ++t)
            mask[t] = t % 2 == 0 || t % 3 == 0;
        oxQuadricErrorMetric metric;
        oxMeshProcessing::GenericEdgeCollapse(*g, metric, T * row.percent / 100, 10.0f, row.halfMasked ? &mask : nullptr,
                                              nullptr);
        uint64_t hash = 1469598103934665603ull;
        auto mix = [&](const void* data, size_t bytes) {
            for (size_t k = 0; k < bytes; ++k) {
                hash ^= static_cast<const unsigned char*>(data)[k];
                hash *= 1099511628211ull;
            }
        };
        const oxIndexBuffer& idx = *g->getIndexBuffer();
        const oxVertexBuffer& vb = *g->getVertexBuffer();
        for (int i = 0; i < idx.GetIndexQuantity(); ++i) {
            const int index = idx[i];
            mix(&index, sizeof index);
        }
        for (int v = 0; v < vb.GetVertexQuantity(); ++v) {
            const Vec3 p = vb.Position3(v);
            mix(&p, sizeof p);
        }
        EXPECT_EQ(hash, row.fingerprint) << row.name;
    }
}

TEST(GenericEdgeCollapse, WhatMustNotCollapseStays)
{
    // A tetrahedron: every opposite vertex has three triangles.
    MeshData tetra;
    tetra.positions = {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 1)};
    tetra.indices = {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3};
    auto t = test::makeGeometry(tetra);
    oxQuadricErrorMetric metric;
    oxMeshProcessing::GenericEdgeCollapse(*t, metric, 0, 10.0f, nullptr, nullptr);
    EXPECT_EQ(t->getIndexBuffer()->GetIndexQuantity(), 12);
    EXPECT_EQ(t->getVertexBuffer()->GetVertexQuantity(), 4);

    // A target of T - 1 only rebuilds: the unused vertex goes, colours turn red.
    MeshData sphere = test::icosphere(1);
    sphere.positions.emplace_back(9.0f, 9.0f, 9.0f);
    oxPointer<oxTriMesh> coloured = test::makeColouredMesh(sphere);
    const unsigned T = unsigned(sphere.indices.size() / 3);
    oxQuadricErrorMetric rebuildMetric;
    oxMeshProcessing::GenericEdgeCollapse(*coloured, rebuildMetric, T - 1, 10.0f, nullptr, nullptr);
    EXPECT_EQ(coloured->getIndexBuffer()->GetIndexQuantity(), int(T * 3));
    ASSERT_EQ(coloured->getVertexBuffer()->GetVertexQuantity(), int(sphere.positions.size()) - 1);
    for (int v = 0; v < coloured->getVertexBuffer()->GetVertexQuantity(); ++v)
        EXPECT_EQ(coloured->getVertexBuffer()->Color3(0, v), Wm4::ColorRGB(1.0f, 0.2f, 0.2f));

    // A mask marking nothing collapses nothing.
    auto masked = test::makeGeometry(test::icosphere(2));
    const int before = masked->getIndexBuffer()->GetIndexQuantity();
    const std::vector<bool> none(size_t(before / 3), false);
    oxQuadricErrorMetric maskedMetric;
    oxMeshProcessing::GenericEdgeCollapse(*masked, maskedMetric, 0, 10.0f, &none, nullptr);
    EXPECT_EQ(masked->getIndexBuffer()->GetIndexQuantity(), before);

    // An edge of three triangles: the message, and the mesh as it was.
    MeshData fin;
    fin.positions = {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, -1, 0), Vec3(0, 0, 1)};
    fin.indices = {0, 1, 2, 1, 0, 3, 0, 1, 4};
    auto nonManifold = test::makeGeometry(fin);
    const oxIndexBuffer* original = nonManifold->getIndexBuffer();
    oxQuadricErrorMetric refused;
    testing::internal::CaptureStdout();
    oxMeshProcessing::GenericEdgeCollapse(*nonManifold, refused, 0, 10.0f, nullptr, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Error while initializing edge collapse: input mesh is not manifold\n");
    EXPECT_EQ(nonManifold->getIndexBuffer(), original);
    EXPECT_EQ(refused.quadricCount(), 0u) << "the metric is left untouched";
}

TEST(GenericEdgeCollapse, AnOpenGridSimplifiesInsideAndKeepsItsBorder)
{
    auto open = test::makeGeometry(test::grid(12));
    const int T = open->getIndexBuffer()->GetIndexQuantity() / 3;
    oxQuadricErrorMetric metric;
    oxMeshProcessing::GenericEdgeCollapse(*open, metric, unsigned(T / 2), 1.0f, nullptr, nullptr);
    const int after = open->getIndexBuffer()->GetIndexQuantity() / 3;
    EXPECT_LT(after, T);
    const oxVertexBuffer& vb = *open->getVertexBuffer();
    int corners = 0;
    for (int v = 0; v < vb.GetVertexQuantity(); ++v) {
        const Vec3 p = vb.Position3(v);
        EXPECT_NEAR(p.Z(), 0.0f, 1e-5f);
        corners += (p.X() == 0.0f || p.X() == 1.0f) && (p.Y() == 0.0f || p.Y() == 1.0f);
    }
    EXPECT_EQ(corners, 4) << "open edges never collapse: the corners stay";
}

} // namespace
} // namespace ox
