#include "simplification/singlemesh/detail/oxQuadricMetric.h"

#include "scenegraph/buffers/oxVertexBuffer.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>

using namespace ox::impl;

namespace {

// The vertex matrix of a point where the given faces meet, the way the engine sums it.
tQuadricMatrix sumOfPlanes(const std::vector<std::array<std::array<float, 3>, 3>>& faces)
{
    tQuadricMatrix m;
    for (const auto& f : faces)
        m += planeMatrix(f[0].data(), f[1].data(), f[2].data());
    return m;
}

} // namespace

TEST(QuadricMetric, PlaneEdgeCollapsesToItsMidpointAtNoCost)
{
    const float a[3] = {0, 0, 0}, b[3] = {1, 0, 0};
    const tQuadricMatrix q = sumOfPlanes({{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}}, {{{1, 0, 0}, {1, 1, 0}, {0, 1, 0}}}});
    float x[3];
    const float cost = edgeCollapseCost(a, q, b, q, x);
    EXPECT_NEAR(cost, 0.0f, 1e-6f);
    EXPECT_NEAR(x[0], 0.5f, 1e-3f);
    EXPECT_NEAR(x[1], 0.0f, 1e-3f);
    EXPECT_NEAR(x[2], 0.0f, 1e-6f);
}

TEST(QuadricMetric, CreaseEdgeStaysOnTheCreaseLine)
{
    // Two planes meeting at 90 degrees along the x axis: both ends on the crease.
    const tQuadricMatrix q = sumOfPlanes({{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}}, {{{0, 0, 0}, {0, 0, 1}, {1, 0, 0}}}});
    const float a[3] = {0, 0, 0}, b[3] = {2, 0, 0};
    float x[3];
    const float cost = edgeCollapseCost(a, q, b, q, x);
    EXPECT_NEAR(cost, 0.0f, 1e-5f);
    EXPECT_NEAR(x[1], 0.0f, 1e-5f);
    EXPECT_NEAR(x[2], 0.0f, 1e-5f);
    EXPECT_NEAR(x[0], 1.0f, 1e-2f);
}

TEST(QuadricMetric, BoundaryLineKeepsThePlacementOnTheLine)
{
    const float a[3] = {0, 0, 0}, b[3] = {1, 1, 1}, c[3] = {2, 2, 2};
    tQuadricMatrix qa = lineMatrix(a, b), qb = lineMatrix(a, b);
    qb += lineMatrix(b, c);
    float x[3];
    const float cost = edgeCollapseCost(a, qa, b, qb, x);
    EXPECT_NEAR(cost, 0.0f, 1e-5f);
    EXPECT_NEAR(x[0], x[1], 1e-4f);
    EXPECT_NEAR(x[1], x[2], 1e-4f);
}

TEST(QuadricMetric, UnusableMatricesFallBackToTheMidpointAndInfinity)
{
    // A zero matrix: the regularised solve divides by epsilon only, the
    // placement is the midpoint.
    const float a[3] = {0, 0, 0}, b[3] = {2, 4, 6};
    float x[3];
    EXPECT_NEAR(edgeCollapseCost(a, {}, b, {}, x), 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(x[0], 1.0f);
    EXPECT_FLOAT_EQ(x[1], 2.0f);
    EXPECT_FLOAT_EQ(x[2], 3.0f);

    // A not-a-number matrix: cost +infinity, finite placement.
    tQuadricMatrix bad;
    bad.a[0] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(edgeCollapseCost(a, bad, b, {}, x), std::numeric_limits<float>::infinity());
    EXPECT_TRUE(std::isfinite(x[0]) && std::isfinite(x[1]) && std::isfinite(x[2]));

    // The pseudo-inverse of a singular matrix gives the minimum-norm solution.
    tQuadricMatrix rankOne;
    rankOne.a[0] = 1; // only x is constrained
    const double r[3] = {3, 0, 0};
    double y[3];
    solvePseudoInverse(rankOne, r, 0.001, y);
    EXPECT_NEAR(y[0], 3.0, 1e-9);
    EXPECT_NEAR(y[1], 0.0, 1e-9);
    EXPECT_NEAR(y[2], 0.0, 1e-9);
    double z[3];
    solveRegularised(tQuadricMatrix{}, r, 0.0, z);
    EXPECT_TRUE(std::isnan(z[0]) || std::isinf(z[0])) << "no pivot: the caller falls back";
}

// Two costs at once must round exactly as one at a time, in each lane and
// through each fallback: the collapse order depends on every bit.
TEST(QuadricMetric, PairedCostsMatchSingleCostsBitForBit)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct End {
        const char* name;
        std::array<float, 3> p;
        tQuadricMatrix q;
    };
    std::vector<End> ends{
        {"curved", {0.3f, -1.2f, 0.7f},
         sumOfPlanes({{{{0, 0, 0}, {1, 0.2f, 0}, {0, 1, 0.3f}}}, {{{0, 0, 0}, {0, 0.1f, 1}, {1, 0, 0.4f}}},
                      {{{0, 0, 0}, {-1, 0.5f, 0.2f}, {0.1f, 1, 1}}}})},
        {"flat", {1.0f, 2.0f, 0.0f}, sumOfPlanes({{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}}})},
        {"zero", {-3.0f, 0.5f, 2.0f}, {}},
        {"negative diagonal", {0.0f, 0.0f, 1.0f}, {{-1, 0.5, 0, -2, 0, -0.5}}},
        {"not a number", {2.0f, 2.0f, 2.0f}, {{nan, 0, 0, 1, 0, 1}}},
    };
    // And many ordinary ends, so that a change of rounding in the doubles
    // shows in some float.
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1u << 24) * 2.0f - 1.0f;
    };
    for (int i = 0; i < 64; ++i) {
        const std::array<float, 3> p{next(), next(), next()};
        std::array<std::array<float, 3>, 3> f1{{{next(), next(), next()}, {next(), next(), next()}, p}};
        std::array<std::array<float, 3>, 3> f2{{{next(), next(), next()}, p, {next(), next(), next()}}};
        ends.push_back({"random", p, sumOfPlanes({f1, f2})});
    }
    // Mostly the engine's case: lanes of different kinds side by side.
    const float shared[3] = {0.1f, 0.2f, -0.4f};
    const tQuadricMatrix sharedQ = ends[0].q;
    for (const End& first : ends)
        for (const End& second : ends) {
            float single[2][3], singleCost[2];
            singleCost[0] = edgeCollapseCost(shared, sharedQ, first.p.data(), first.q, single[0]);
            singleCost[1] = edgeCollapseCost(shared, sharedQ, second.p.data(), second.q, single[1]);
            float paired[2][3], pairedCost[2];
            const float* const points[2] = {first.p.data(), second.p.data()};
            const tQuadricMatrix* const matrices[2] = {&first.q, &second.q};
            float* const placements[2] = {paired[0], paired[1]};
            edgeCollapseCostPair(shared, sharedQ, points, matrices, placements, pairedCost);
            EXPECT_EQ(0, std::memcmp(singleCost, pairedCost, sizeof singleCost)) << first.name << " / " << second.name;
            EXPECT_EQ(0, std::memcmp(single, paired, sizeof single)) << first.name << " / " << second.name;
        }
}

TEST(QuadricMetric, ChannelWeightsScaleWithTheModelExtentUpToAMillion)
{
    // Weight scaling: (extent / range)^2, capped at 1e6, untouched below 0.001 of range.
    struct Row {
        const char* name;
        float extent, range, expected;
    };
    const Row rows[] = {{"extent 100, range 1", 100, 1, 10000},
                        {"extent 10000, range 1", 10000, 1, 1e6f},
                        {"range below 0.001", 100, 0.0005f, 1}};
    for (const Row& row : rows) {
        ox::oxAttributes layout;
        layout.SetPositionChannels(3);
        layout.SetNormalChannels(3);
        ox::oxVertexBuffer buffer(layout, 2);
        float* v = reinterpret_cast<float*>(buffer.getDataByte());
        const int stride = buffer.GetVertexSizeByte() / 4;
        v[0] = 0;
        v[stride] = row.extent;
        v[layout.GetNormalOffsetByte() / 4] = 0;
        v[stride + layout.GetNormalOffsetByte() / 4] = row.range;
        std::vector<tAttributeChannel> channels{{uint32_t(layout.GetNormalOffsetByte()), 1.0f}};
        normaliseChannelWeights(channels, buffer);
        EXPECT_FLOAT_EQ(channels[0].weight, row.expected) << "case " << row.name;
    }
}

TEST(QuadricMetric, CollinearFaceGradientUsesUnitDeterminant)
{
    const float p0[3] = {0, 0, 0}, p1[3] = {1, 0, 0}, p2[3] = {2, 0, 0};
    const float s[3] = {0, 1, 2};
    const tAttributeGradient g = attributeGradient(p0, p1, p2, s, 0.5f);
    EXPECT_TRUE(std::isfinite(g.g[0]));
    EXPECT_EQ(g.w, 0.0);
}
