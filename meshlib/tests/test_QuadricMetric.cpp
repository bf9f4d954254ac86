#include "oxMeshLibTestMeshes.h"

#include "meshlib/simplification/oxBalancedQuadric.h"
#include "meshlib/simplification/oxBalancedQuadricErrorMetric.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <random>
#include <set>
#include <vector>

namespace ox {
namespace {

using test::Vec3;
using Metric = oxBalancedQuadricErrorMetric<double>;

// The connectivity the collapse loops keep, built for a fresh mesh.
struct Connectivity {
    Metric::Edges edges;
    Metric::Parents parent;
    Metric::TriangleSets vertexTriangles;
    Metric::Triangles triangles;
    std::vector<double> costs;

    explicit Connectivity(const test::MeshData& m)
    {
        parent.resize(m.positions.size());
        std::iota(parent.begin(), parent.end(), 0u);
        vertexTriangles.resize(m.positions.size());
        std::set<std::pair<uint32_t, uint32_t>> pairs;
        for (size_t t = 0; t * 3 < m.indices.size(); ++t) {
            const std::array<uint32_t, 3> c = {m.indices[3 * t], m.indices[3 * t + 1], m.indices[3 * t + 2]};
            triangles.push_back(c);
            for (int k = 0; k < 3; ++k) {
                vertexTriangles[c[size_t(k)]].insert(uint32_t(t));
                pairs.emplace(std::min(c[size_t(k)], c[size_t((k + 1) % 3)]),
                              std::max(c[size_t(k)], c[size_t((k + 1) % 3)]));
            }
        }
        edges.assign(pairs.begin(), pairs.end());
    }
    uint32_t edgeOf(uint32_t a, uint32_t b) const
    {
        for (size_t e = 0; e < edges.size(); ++e)
            if (edges[e] == std::make_pair(std::min(a, b), std::max(a, b)))
                return uint32_t(e);
        return UINT32_MAX;
    }
};

TEST(QuadricMetric, AFlatEdgeCostsNothingAtItsMidpointAndAFoldCostsInfinity)
{
    const test::MeshData plane = test::grid(4);
    auto geometry = test::makeGeometry(plane);
    Connectivity c(plane);
    Metric metric;
    metric.init(*geometry, c.edges, c.parent, c.vertexTriangles, c.triangles, c.costs);
    EXPECT_EQ(metric.scale(), 1.0f);
    // Vertices 6 and 7 lie inside the grid, away from its border.
    const uint32_t inner = c.edgeOf(6, 7);
    ASSERT_NE(inner, UINT32_MAX);
    double at[3];
    const double cost =
        metric.estimateEdgeCost(inner, *geometry, c.edges, c.parent, c.vertexTriangles, c.triangles, at);
    EXPECT_NEAR(cost, 0.0, 1e-9);
    const Vec3 middle = (plane.positions[6] + plane.positions[7]) * 0.5f;
    EXPECT_NEAR(at[0], middle.X(), 1e-4);
    EXPECT_NEAR(at[1], middle.Y(), 1e-4);
    EXPECT_NEAR(at[2], 0.0, 1e-6);
    EXPECT_EQ(c.costs[inner], cost);

    // A fan around vertex 0 with a dent at vertex 2: the apex moved onto
    // the pinned rim vertex 1 lands beyond the edge 2-3 and turns the
    // triangle (0, 2, 3) over.
    test::MeshData fan;
    fan.positions = {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0.3f, 0.1f, 0), Vec3(0, 1, 0), Vec3(-1, 0, 0), Vec3(0, -1, 0)};
    fan.indices = {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 5, 0, 5, 1};
    auto folded = test::makeGeometry(fan);
    Connectivity f(fan);
    Metric foldMetric;
    foldMetric.init(*folded, f.edges, f.parent, f.vertexTriangles, f.triangles, f.costs);
    double where[3];
    const double foldCost =
        foldMetric.estimateEdgeCost(f.edgeOf(0, 1), *folded, f.edges, f.parent, f.vertexTriangles, f.triangles, where);
    EXPECT_EQ(foldCost, std::numeric_limits<double>::infinity());
}

TEST(QuadricMetric, AMergedRecordIsTheSumOfBothQuadrics)
{
    std::mt19937 random(5);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    auto randomQuadric = [&] {
        tBalancedQuadric q;
        // A'A plus a little is symmetric positive definite.
        double m[9];
        for (double& x : m)
            x = value(random);
        const int idx[6][2] = {{0, 0}, {0, 1}, {0, 2}, {1, 1}, {1, 2}, {2, 2}};
        for (int i = 0; i < 6; ++i) {
            const int r = idx[i][0], s = idx[i][1];
            q.A[i] = m[r] * m[s] + m[3 + r] * m[3 + s] + m[6 + r] * m[6 + s] + (r == s ? 0.1 : 0.0);
        }
        for (double& b : q.b)
            b = value(random);
        q.c = 2.0 + value(random);
        for (double& o : q.origin)
            o = value(random);
        q.weight = 1.0;
        return q;
    };
    for (int trial = 0; trial < 20; ++trial) {
        const tBalancedQuadric a = randomQuadric(), b = randomQuadric();
        const tBalancedQuadric m = mergeQuadrics(a, b);
        EXPECT_EQ(m.weight, 2.0);
        for (int point = 0; point < 10; ++point) {
            const double x[3] = {value(random) * 3, value(random) * 3, value(random) * 3};
            const double sum = evaluateQuadric(a, x) + evaluateQuadric(b, x);
            EXPECT_NEAR(evaluateQuadric(m, x), sum, 1e-9 * std::max(1.0, std::fabs(sum)));
        }
        EXPECT_NEAR(evaluateQuadric(m, m.origin), m.c, 1e-9) << "c is the value at the record's origin";
        double origin[3];
        EXPECT_EQ(mergedMinimum(a, b, origin), m.c) << "an edge's cost is the merged record's c, to the bit";
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(origin[i], m.origin[i]);
    }
}

TEST(QuadricMetric, TwoMergesAtOnceGiveEachMergesBitsAlone)
{
#if defined(OX_ADDRESS_SANITIZER)
    // The bits of a NaN (its sign) follow the operand order the compiler
    // picks; only the optimised build gives both forms the same order.
    GTEST_SKIP() << "the unoptimised sanitizer build orders the operands of each form on its own";
#endif
    // Random records, and beside them the cases that take the other side
    // of a branch: no weight, no positive mean diagonal, a zero pivot that
    // leaves the solve for the pseudo-inverse, and values that are not
    // finite. Every pair of them goes through either lane.
    std::mt19937 random(11);
    std::uniform_real_distribution<double> value(-2.0, 2.0);
    std::vector<tBalancedQuadric> records;
    for (int k = 0; k < 40; ++k) {
        tBalancedQuadric q;
        for (double& a : q.A)
            a = value(random);
        q.A[0] = q.A[3] = q.A[5] = 1.5 + value(random);
        for (double& b : q.b)
            b = value(random);
        q.c = value(random);
        for (double& o : q.origin)
            o = value(random);
        q.weight = double(1 + k % 5);
        records.push_back(q);
    }
    tBalancedQuadric weightless = records[0];
    weightless.weight = 0.0;
    tBalancedQuadric negative = records[1];
    negative.A[0] = negative.A[3] = negative.A[5] = -1.0;
    tBalancedQuadric pivot = records[2];
    std::fill(std::begin(pivot.A), std::end(pivot.A), 0.0);
    pivot.A[0] = -1e-4;
    pivot.A[3] = pivot.A[5] = -1.0;
    tBalancedQuadric infinite = records[3];
    infinite.A[4] = std::numeric_limits<double>::infinity();
    tBalancedQuadric none = records[4];
    none.b[1] = std::numeric_limits<double>::quiet_NaN();
    const tBalancedQuadric zero{};
    for (const tBalancedQuadric& q : {weightless, negative, pivot, infinite, none, zero})
        records.push_back(q);

    auto sameBits = [](double x, double y) { return std::memcmp(&x, &y, sizeof x) == 0; };
    size_t checked = 0;
    for (size_t i = 0; i < records.size(); ++i)
        for (size_t j = 0; j < records.size(); ++j) {
            // The other lane's merge: the next pair round.
            const size_t k = (i + 7) % records.size(), l = (j + 3) % records.size();
            double alone0[3], alone1[3], paired0[3], paired1[3], costs[2];
            const double cost0 = mergedMinimum(records[i], records[j], alone0);
            const double cost1 = mergedMinimum(records[k], records[l], alone1);
            mergedMinima(records[i], records[j], records[k], records[l], paired0, paired1, costs);
            ASSERT_TRUE(sameBits(costs[0], cost0)) << i << " " << j;
            ASSERT_TRUE(sameBits(costs[1], cost1)) << k << " " << l;
            for (int a = 0; a < 3; ++a) {
                ASSERT_TRUE(sameBits(paired0[a], alone0[a])) << i << " " << j << " axis " << a;
                ASSERT_TRUE(sameBits(paired1[a], alone1[a])) << k << " " << l << " axis " << a;
            }
            ++checked;
        }
    EXPECT_EQ(checked, records.size() * records.size());
}

TEST(QuadricMetric, TheMinimiserSolvesTheScaledRegularisedSystemOrFallsBackToThePseudoInverse)
{
    // A is divided by its mean diagonal t when t > 0, b with it, and 1e-4
    // joins the diagonal; a pivot of zero leaves the solve for the
    // eigenvectors whose eigenvalues are not negligible.
    struct Row {
        const char* name;
        std::array<double, 6> A;
        std::array<double, 3> b;
        std::array<double, 3> expected; // offset from the origin
    };
    const double r = 1.0 + 1e-4;
    const Row rows[] = {
        {"isotropic", {2, 0, 0, 2, 0, 2}, {2, 4, 6}, {1 / r, 2 / r, 3 / r}},
        // t = 1/3: the plane's normal direction weighs 3, the others 0.
        {"plane", {0, 0, 0, 0, 0, 1}, {1, 1, 1}, {3 / 1e-4, 3 / 1e-4, 3 / (3 + 1e-4)}},
        {"sheared", {4, 2, 0, 4, 0, 4}, {6, 6, 0}, {1.5 / (1.5 + 1e-4), 1.5 / (1.5 + 1e-4), 0}},
        // t < 0, so no scaling; the first pivot is -1e-4 + 1e-4 = 0.
        {"singular", {-1e-4, 0, 0, -1, 0, -1}, {5, 2, 3}, {0, 2 / (1e-4 - 1), 3 / (1e-4 - 1)}},
    };
    for (const Row& row : rows) {
        tBalancedQuadric q;
        std::copy(row.A.begin(), row.A.end(), q.A);
        std::copy(row.b.begin(), row.b.end(), q.b);
        q.c = 0.5;
        q.origin[0] = 1.0;
        q.origin[1] = -2.0;
        q.origin[2] = 0.25;
        double minimizer[3], value;
        minimizeQuadric(q, minimizer, value);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(minimizer[i] - q.origin[i], row.expected[size_t(i)],
                        1e-9 * std::max(1.0, std::fabs(row.expected[size_t(i)])))
                << "case " << row.name << " axis " << i;
        EXPECT_NEAR(value, evaluateQuadric(q, minimizer), 1e-9 * std::max(1.0, std::fabs(value)))
            << "case " << row.name;
    }
}

TEST(QuadricMetric, OnlyEdgesOfASingleTriangleHoldTheirEnds)
{
    // Two triangles on z = 0 sharing the edge 1-2, and a degenerate one
    // naming the pair 0-3 twice: the shared edge and 0-3 add no term, each
    // of the other four its w (I - t t') with w = 10 |d| and t = d / w.
    test::MeshData quad;
    quad.positions = {Vec3(0, 0, 0), Vec3(2, 0, 0), Vec3(0, 1, 0), Vec3(2, 1, 0)};
    quad.indices = {0, 1, 2, 2, 1, 3, 0, 0, 3};
    auto geometry = test::makeGeometry(quad);
    Connectivity c(quad);
    Metric metric;
    metric.init(*geometry, c.edges, c.parent, c.vertexTriangles, c.triangles, c.costs);
    for (uint32_t v = 0; v < 4; ++v) {
        double expected[6] = {0, 0, 0, 0, 0, 0};
        // Both triangles have area 1 and normal +-z: one plane term each.
        expected[5] += v == 1 || v == 2 ? 2.0 : 1.0;
        for (const auto& [p, q] : {std::pair{0u, 1u}, std::pair{0u, 2u}, std::pair{1u, 3u}, std::pair{2u, 3u}}) {
            if (v != p && v != q)
                continue;
            const Vec3 d = quad.positions[p] - quad.positions[q];
            const double w = 10.0 * d.Length();
            const double t[3] = {d.X() / w, d.Y() / w, d.Z() / w};
            const int row[6] = {0, 0, 0, 1, 1, 2}, column[6] = {0, 1, 2, 1, 2, 2};
            for (int k = 0; k < 6; ++k)
                expected[k] += ((row[k] == column[k] ? 1.0 : 0.0) - t[row[k]] * t[column[k]]) * w;
        }
        for (int k = 0; k < 6; ++k)
            EXPECT_NEAR(metric.quadrics()[v].A[k], expected[k], 1e-6) << "vertex " << v << " entry " << k;
    }
}

TEST(QuadricMetric, AZeroLengthBoundaryEdgeAddsNoTerm)
{
    test::MeshData pinched;
    pinched.positions = {Vec3(0, 0, 0), Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0)};
    pinched.indices = {0, 1, 2, 0, 2, 3};
    auto geometry = test::makeGeometry(pinched);
    Connectivity c(pinched);
    Metric metric;
    metric.init(*geometry, c.edges, c.parent, c.vertexTriangles, c.triangles, c.costs);
    for (const tBalancedQuadric& q : metric.quadrics())
        for (double a : q.A)
            EXPECT_TRUE(std::isfinite(a));
    for (double cost : c.costs)
        EXPECT_FALSE(std::isnan(cost));
}

// The ring is a second reading of the same triangles: every edge of a noisy
// mesh, with either end's ring, costs and places as without one, fold-overs
// included; a ring that meets a triangle not at its vertex steps aside for
// the plain test, which reports it.
TEST(QuadricMetric, TheRingOfAVertexGivesThePlainCostOfEachOfItsEdges)
{
    const test::MeshData rough = test::noisy(test::icosphere(2), 0.08f, 3);
    auto geometry = test::makeGeometry(rough);
    Connectivity c(rough);
    Metric metric;
    metric.init(*geometry, c.edges, c.parent, c.vertexTriangles, c.triangles, c.costs);
    Metric::Ring ring;
    size_t infinite = 0;
    for (uint32_t e = 0; e < c.edges.size(); ++e)
        for (const uint32_t end : {c.edges[e].first, c.edges[e].second}) {
            metric.gatherRing(end, *geometry, c.parent, c.vertexTriangles, c.triangles, ring);
            ASSERT_TRUE(ring.usable);
            double plain[3], ringed[3];
            const double expected =
                metric.estimateEdgeCost(e, *geometry, c.edges, c.parent, c.vertexTriangles, c.triangles, plain);
            const double got =
                metric.estimateEdgeCost(e, *geometry, c.edges, c.parent, c.vertexTriangles, c.triangles, ring, ringed);
            EXPECT_EQ(got, expected) << "edge " << e << " ring at " << end;
            EXPECT_EQ(c.costs[e], expected) << "edge " << e;
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(ringed[k], plain[k]);
            infinite += std::isinf(expected) ? 1 : 0;
        }
    EXPECT_GT(infinite, 0u) << "the noise should fold some collapses over";

    // Vertex 0's set names a triangle away from it.
    Metric::TriangleSets stray = c.vertexTriangles;
    for (uint32_t t = 0; t < c.triangles.size(); ++t)
        if (c.triangles[t][0] != 0 && c.triangles[t][1] != 0 && c.triangles[t][2] != 0) {
            stray[0].insert(t);
            break;
        }
    metric.gatherRing(0, *geometry, c.parent, stray, c.triangles, ring);
    EXPECT_FALSE(ring.usable);
    const uint32_t edge = 0; // (0, its smallest neighbour)
    ASSERT_EQ(c.edges[edge].first, 0u);
    double at[3];
    testing::internal::CaptureStdout();
    (void)metric.estimateEdgeCost(edge, *geometry, c.edges, c.parent, stray, c.triangles, ring, at);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("error0"), std::string::npos);

    // Two corners of one of vertex 0's triangles merged: that triangle has
    // no area left, and the ring steps aside too.
    const uint32_t t0 = *c.vertexTriangles[0].begin();
    const uint32_t a = c.triangles[t0][0] == 0 ? c.triangles[t0][1] : c.triangles[t0][0];
    const uint32_t b = c.triangles[t0][2] == 0 ? c.triangles[t0][1] : c.triangles[t0][2];
    Metric::Parents merged = c.parent;
    merged[std::max(a, b)] = std::min(a, b);
    metric.gatherRing(0, *geometry, merged, c.vertexTriangles, c.triangles, ring);
    EXPECT_FALSE(ring.usable);
}

} // namespace
} // namespace ox
