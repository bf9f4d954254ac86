#include "meshlib/dualoctree/oxDualContouring.h"
#include "meshlib/dualoctree/oxDualOctreeInit.h"
#include "meshlib/tests/oxDualOctreeTestFields.h"

#include "addons/box/oxBBox.h"

#include <gtest/gtest.h>

namespace ox {
namespace {

using dualoctreetest::Vec3;

// Planes of potential 0 at point p with normal n.
tPlaneQuadric<float> planesDC(std::initializer_list<std::pair<Vec3, Vec3>> planes)
{
    tPlaneQuadric<float> q;
    for (const auto& [p, n] : planes)
        accumulatePlaneQuadric(p, n, 0.0f, q, 1.0f);
    return q;
}

const tVector4<float> kHeldDC{0.0f, 0.0f, 0.0f, 1.0f};
const tVector4<float> kZeroDC{0.0f, 0.0f, 0.0f, 0.0f};

TEST(DualContouring, MinimisersOfPlanesCornersAndCreases)
{
    struct Row {
        const char* name;
        tPlaneQuadric<float> q;
        Vec3 expected;
    };
    tPlaneQuadric<float> single;
    // d + n.(x - p) = 0 with d 0.1, n (2, 0, 0), p (0.3, 0, 0): x = 0.25.
    accumulatePlaneQuadric(Vec3(0.3f, 0.7f, -0.2f), Vec3(2, 0, 0), 0.1f, single, 1.0f);
    const Row rows[] = {
        {"one plane", single, Vec3(0.25f, 0, 0)},
        {"corner of three planes",
         planesDC({{Vec3(0.1f, 0.5f, 0.5f), Vec3(1, 0, 0)},
                   {Vec3(0.4f, -0.2f, 0.1f), Vec3(0, 1, 0)},
                   {Vec3(-0.3f, 0.2f, 0.3f), Vec3(0, 0, -1)}}),
         Vec3(0.1f, -0.2f, 0.3f)},
        {"crease", planesDC({{Vec3(0.1f, 0.5f, 0.5f), Vec3(1, 0, 0)}, {Vec3(0.4f, 0.2f, 0.1f), Vec3(0, 1, 0)}}),
         Vec3(0.1f, 0.2f, 0.0f)},
        {"no plane", tPlaneQuadric<float>(), Vec3(0, 0, 0)},
    };
    for (const Row& row : rows) {
        tVector4<float> X;
        const float energy = minimizeMaskedQuadric(row.q, kHeldDC, kZeroDC, X);
        for (int a = 0; a < 3; ++a)
            EXPECT_NEAR(X[std::size_t(a)], row.expected[a], 1e-5f) << row.name << " axis " << a;
        EXPECT_FLOAT_EQ(X[3], 0.0f) << row.name;
        EXPECT_NEAR(energy, 0.0f, 1e-6f) << row.name;
    }
    // A held potential other than 0 moves the plane: t = d + n.(x - p).
    tVector4<float> X;
    minimizeMaskedQuadric(single, kHeldDC, tVector4<float>{0, 0, 0, 0.5f}, X);
    EXPECT_NEAR(X[0], 0.5f, 1e-5f);
    EXPECT_FLOAT_EQ(X[3], 0.5f);
}

TEST(DualContouring, AVertexOutsideTheBoxIsHeldOnTheFaceAndPulledOnePercentInside)
{
    const oxBBox box = oxBBox::Make(Vec3(-1, -1, -1), Vec3(1, 1, 1));
    // The planes x = 2 and y = 0.3: the minimiser (2, 0.3, 0) lies outside.
    const tPlaneQuadric<float> q = planesDC({{Vec3(2, 0, 0), Vec3(1, 0, 0)}, {Vec3(0, 0.3f, 0), Vec3(0, 1, 0)}});
    tVector4<float> X;
    computeCellVertex(q, kHeldDC, kZeroDC, box, 0.01f, X);
    EXPECT_FLOAT_EQ(X[0], 0.99f);
    EXPECT_NEAR(X[1], 0.3f, 1e-5f) << "the free axes are solved again with x held";
    EXPECT_NEAR(X[2], 0.0f, 1e-5f);

    // The double form agrees and answers in single precision.
    tPlaneQuadric<double> qd;
    accumulatePlaneQuadric(Vec3(2, 0, 0), Vec3(1, 0, 0), 0.0f, qd, 1.0f);
    accumulatePlaneQuadric(Vec3(0, 0.3f, 0), Vec3(0, 1, 0), 0.0f, qd, 1.0f);
    normalizePlaneQuadric(qd);
    tVector4<float> Xd;
    computeCellVertex(qd, tVector4<double>{0, 0, 0, 1}, tVector4<double>{0, 0, 0, 0}, box, 0.01f, Xd);
    EXPECT_FLOAT_EQ(Xd[0], 0.99f);
    EXPECT_NEAR(Xd[1], 0.3f, 1e-5f);

    // Inside the box nothing is clamped nor shrunk.
    const tPlaneQuadric<float> inner = planesDC({{Vec3(0.995f, 0, 0), Vec3(1, 0, 0)}});
    computeCellVertex(inner, kHeldDC, kZeroDC, box, 0.01f, X);
    EXPECT_NEAR(X[0], 0.995f, 1e-5f);
}

TEST(DualContouring, ProjectingOutConstraintsRemovesTheirPositionalPart)
{
    const tVector4<float> v{1.0f, 2.0f, 3.0f, 4.0f};
    EXPECT_EQ(projectOutConstraints(v, {}), v);
    const tVector4<float> onX = projectOutConstraints(v, {tVector4<float>{2, 0, 0, 1}});
    EXPECT_FLOAT_EQ(onX[0], 0.0f);
    EXPECT_FLOAT_EQ(onX[1], 2.0f);
    EXPECT_FLOAT_EQ(onX[3], 3.5f) << "the constraint's potential goes along";
    const tVector4<float> tiny = projectOutConstraints(v, {tVector4<float>{0.05f, 0, 0, 1}});
    EXPECT_EQ(tiny, v) << "constraints with a short position part are ignored";
    const tVector4<float> two = projectOutConstraints(v, {tVector4<float>{1, 0, 0, 0}, tVector4<float>{0, 1, 0, 0}});
    EXPECT_NEAR(two[0], 0.0f, 1e-6f);
    EXPECT_NEAR(two[1], 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(two[2], 3.0f);
}

struct BlockDC {
    dualoctreetest::AnalyticField field;
    oxDualOctree::tInitContext context;
    BlockDC(dualoctreetest::AnalyticField::Eval eval, unsigned n) : field(std::move(eval)), context(n, field)
    {
        // Samples of the block [-1, 1]^3 at half extent 1.
        for (unsigned k = 0; k < n; ++k)
            for (unsigned j = 0; j < n; ++j)
                for (unsigned i = 0; i < n; ++i) {
                    const float g = 2.0f / float(n - 1);
                    const Vec3 p(-1 + g * float(i), -1 + g * float(j), -1 + g * float(k));
                    Vec3 gr;
                    const unsigned s = (k * n + j) * n + i;
                    context.values[s] = field.samplePotentialAndGradient(p, gr);
                    context.sampleGradients.set(s, gr);
                }
    }
};

TEST(DualContouring, BlockFitsHoldThePotentialAndFreeItWhenItLeavesAResidual)
{
    const Vec3 lo(-1, -1, -1), hi(1, 1, 1);
    // A corner of three planes inside the block: held potential, no residual.
    BlockDC corner(dualoctreetest::boxField(Vec3(1.3f, 1.2f, 1.4f), Vec3(1.5f, 1.5f, 1.5f)), 5);
    Vec3 p;
    float t = 1.0f;
    double r = fitVerticesInVoxelBlock<double>(0, 4, 0, 4, 0, 4, lo, hi, 1.0f, corner.context, p, t);
    EXPECT_NEAR(p.X(), -0.2f, 1e-4f);
    EXPECT_NEAR(p.Y(), -0.3f, 1e-4f);
    EXPECT_NEAR(p.Z(), -0.1f, 1e-4f);
    EXPECT_FLOAT_EQ(t, 0.0f);
    EXPECT_LT(r, 1e-8);

    // A face sub-range (i0 = i1 = 0) keeps the vertex on the plane x = -1.
    r = fitVerticesInVoxelBlock<float>(0, 0, 0, 4, 0, 4, lo, hi, 1.0f, corner.context, p, t);
    EXPECT_FLOAT_EQ(p.X(), -1.0f);
    // Two degenerate ranges put it on the block's edge.
    fitVerticesInVoxelBlock<float>(0, 4, 4, 4, 0, 0, lo, hi, 1.0f, corner.context, p, t);
    EXPECT_FLOAT_EQ(p.Y(), 1.0f);
    EXPECT_FLOAT_EQ(p.Z(), -1.0f);

    // A slab |x| < 0.5: no point lies on both planes at potential 0, so the
    // fit frees the potential and finds the ridge x = 0 at t = -0.5.
    BlockDC slab(
        [](const Vec3& q, Vec3& g) {
            g = Vec3(q.X() < 0.0f ? -1.0f : 1.0f, 0, 0);
            return std::abs(q.X()) - 0.5f;
        },
        5);
    r = fitVerticesInVoxelBlock<double>(0, 4, 0, 4, 0, 4, lo, hi, 1.0f, slab.context, p, t);
    EXPECT_LT(r, 1e-8);
    EXPECT_NEAR(p.X(), 0.0f, 1e-4f);
    EXPECT_NEAR(t, -0.5f, 1e-4f);
    EXPECT_NEAR(scanSampleRange(0, 4, 0, 4, 0, 4, lo, hi, 1.0f, slab.context, Vec3(0, 0, 0), 0.0f), 0.25, 1e-6)
        << "held at 0 the vertex misses both planes by 0.5";
}

} // namespace
} // namespace ox
