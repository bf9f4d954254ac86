#include "simplification/singlemesh/detail/oxQuadricMetric.h"

#include "scenegraph/buffers/oxVertexBuffer.h"

#include <gtest/gtest.h>

#include <cmath>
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
