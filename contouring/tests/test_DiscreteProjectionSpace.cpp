/*
 * Checks baking, grid sizes, pruning boxes and clipping against values worked out by hand. Most
 * tests use the default space, an identity view with 20 bits per axis, where world and NDC
 * coordinates coincide and the last grid coordinate is 1048575. A small perspective view adds the
 * cases in which w is zero or negative.
 */
#include "contouring/occlusion/detail/GridBox.h"
#include "contouring/projection/DiscreteProjectionSpace.h"
#include "contouring/testsupport/oxTestContouringScenes.h"

#include <gtest/gtest.h>

using ctr::BakedVertex;
using ctr::DiscreteProjectionSpace;
using ctr::test::Vec3;
using Vec4 = Wm4::Vector4<float>;

namespace {

// A perspective whose w is the world z (the eye at z = 0) and whose NDC depth is 1 - 0.2 / z.
DiscreteProjectionSpace eyeAtOrigin()
{
    // With row vectors, w = z * 1 + 0 and the clip depth is z - 0.2, which gives 1 - 0.2 / z after
    // the divide. The near plane, NDC depth -1, therefore lies at z = 0.1.
    Wm4::Matrix4<float> eye = Wm4::Matrix4<float>::IDENTITY;
    eye[2][3] = 1.0f;
    eye[3][3] = 0.0f;
    eye[3][2] = -0.2f;
    DiscreteProjectionSpace space;
    // The bit sizes are not set again, so the grid ratios remain those of the identity view.
    space.setViewProjection(eye, eye.Inverse());
    return space;
}

} // namespace

TEST(DiscreteProjectionSpace, BakesTheNdcBoxOntoTheGrid)
{
    const DiscreteProjectionSpace space;
    EXPECT_EQ(space.bakeVertexNDC(Vec3(-1.0f, -1.0f, -1.0f)), (BakedVertex{0, 0, 0}));
    EXPECT_EQ(space.bakeVertexNDC(Vec3(1.0f, 1.0f, 1.0f)), (BakedVertex{1048575, 1048575, 1048575}));
    EXPECT_EQ(space.bakeVertexNDC(Vec3(0.0f, 0.0f, 0.0f)), (BakedVertex{524287, 524287, 524287}));
    EXPECT_TRUE(space.bakeVertexNDC(Vec3(1.0001f, 0.0f, 0.0f)).isInvalid());
    // The coordinate refused above is accepted here, clamped to the last grid point.
    EXPECT_EQ(space.bakeClippedVertex(Vec4(1.0001f, 0.0f, 0.0f, 1.0f)).x, 1048575);
    EXPECT_FALSE(space.bakeVertexWorld(Vec3(0.0f, 0.0f, 0.0f)).isInvalid());

    const DiscreteProjectionSpace perspective = eyeAtOrigin();
    // At z = 0 w is zero, so the point is rejected before any divide.
    EXPECT_TRUE(perspective.bakeVertexWorld(Vec3(0.1f, 0.1f, 0.0f)).isInvalid());
    EXPECT_FALSE(perspective.bakeVertexWorld(Vec3(0.1f, 0.1f, 0.5f)).isInvalid());

    const BakedVertex centre = space.bakeVertexNDC(Vec3(0.25f, -0.5f, 0.75f));
    const Vec3 back = space.unbakeVertexNDC(centre);
    EXPECT_NEAR(back[0], 0.25f, 2e-6f);
    EXPECT_NEAR(back[1], -0.5f, 2e-6f);
    EXPECT_NEAR(back[2], 0.75f, 2e-6f);
}

TEST(DiscreteProjectionSpace, VoxelSizesStayWithinTheExactBudget)
{
    struct Row {
        uint32_t xy, z;
        bool accepted;
    };
    // The accepted rows stay below 60, such as 2 * 16 + 27 = 59, while 29 and 2 reach exactly 60
    // and fail.
    const Row rows[] = {
        {1, 20, false}, {20, 1, false}, {20, 20, false}, {20, 19, true}, {16, 27, true}, {2, 2, true},
        // The sum alone lets these through, but a grid coordinate must fit a signed 32-bit vertex.
        {2, 31, false}, {2, 55, false}, {14, 31, false}, {14, 30, true}, {28, 3, true}, {29, 2, false},
    };
    for (const Row& row : rows) {
        DiscreteProjectionSpace space;
        // A known starting size makes it visible that a refused call changes nothing.
        ASSERT_TRUE(space.setVoxelBitSize(10, 10));
        EXPECT_EQ(space.setVoxelBitSize(row.xy, row.z), row.accepted) << row.xy << ", " << row.z;
        EXPECT_EQ(space.getVoxelBitSizeXY(), row.accepted ? row.xy : 10u) << row.xy << ", " << row.z;
        EXPECT_EQ(space.getVoxelBitSizeZ(), row.accepted ? row.z : 10u) << row.xy << ", " << row.z;
    }
    // A view twice as wide as high: x gets every step, y half as many.
    DiscreteProjectionSpace wide;
    Wm4::Matrix4<float> m = Wm4::Matrix4<float>::IDENTITY;
    // Halving x in the projection doubles the world width. Height gets 1023 / 2 = 511.5 steps, so
    // the top bakes to 511. The matrix has to be set before the bit size for this to take effect.
    m[0][0] = 0.5f;
    wide.setViewProjection(m, m.Inverse());
    ASSERT_TRUE(wide.setVoxelBitSize(10, 10));
    EXPECT_EQ(wide.bakeVertexNDC(Vec3(1.0f, 1.0f, 1.0f)), (BakedVertex{1023, 511, 1023}));
}

TEST(DiscreteProjectionSpace, PruningBoxesRoundOutward)
{
    // Above 2^24 floats skip integers: a box rounded to nearest could start
    // behind a grid point it holds, and an occluder one step in front of an
    // edge's far end would be pruned.
    for (int64_t v = (int64_t(1) << 30) - 200; v < (int64_t(1) << 30); ++v) {
        // Just below 2^30 neighbouring floats are 64 apart, so these 200 values cover exact and
        // rounded cases in both directions.
        const ox::oxBBox box = ctr::impl::gridBoxOf({BakedVertex{int32_t(v), 3, int32_t(v)}});
        ASSERT_LE(int64_t(box.xMin()), v);
        ASSERT_GE(int64_t(box.xMax()), v);
        ASSERT_LE(int64_t(box.zMin()), v);
        ASSERT_GE(int64_t(box.zMax()), v);
        const ox::oxBBox edge = ctr::impl::gridBoxOf({BakedVertex{0, 0, 0}, BakedVertex{5, 5, int32_t(v) + 1}});
        EXPECT_FALSE(box.zMin() >= edge.zMax()) << "occluder one step in front of the far end at " << v;
    }
    // The margin of 1 widens the range on both sides: x 10 becomes 9, y 20 becomes 21 and z 31
    // becomes 32.
    const ox::oxBBox wide = ctr::impl::gridBoxOf({BakedVertex{10, 20, 30}, BakedVertex{12, 18, 31}}, 1);
    EXPECT_EQ(wide.xMin(), 9.0f);
    EXPECT_EQ(wide.yMax(), 21.0f);
    EXPECT_EQ(wide.zMax(), 32.0f);
}

TEST(DiscreteProjectionSpace, ClipsTrianglesWithEdgeFlags)
{
    const DiscreteProjectionSpace space;
    Vec4 a[DiscreteProjectionSpace::CLIP_BUFFER_SIZE], b[DiscreteProjectionSpace::CLIP_BUFFER_SIZE];
    Vec4* polygon = a;
    Vec4* scratch = b;
    uint32_t count = 0, flags = 0;
    polygon[0] = Vec4(-0.5f, -0.5f, 0.0f, 1.0f);
    polygon[1] = Vec4(0.5f, -0.5f, 0.0f, 1.0f);
    polygon[2] = Vec4(0.0f, 0.5f, 0.0f, 1.0f);
    ASSERT_TRUE(space.clipTriangle(polygon, scratch, count, flags));
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(flags, 57u);

    // Vertex 1 beyond x = 1: a quadrilateral whose edge along the plane has flag 0.
    polygon = a;
    // clipTriangle may have exchanged the pointers, so both are set again before each use.
    scratch = b;
    polygon[0] = Vec4(0.0f, -0.5f, 0.0f, 1.0f);
    polygon[1] = Vec4(2.0f, 0.0f, 0.0f, 1.0f);
    polygon[2] = Vec4(0.0f, 0.5f, 0.0f, 1.0f);
    ASSERT_TRUE(space.clipTriangle(polygon, scratch, count, flags));
    ASSERT_EQ(count, 4u);
    int onPlane = 0;
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t flag = (flags >> (2 * k)) & 3u;
        const uint32_t prev = (k + count - 1) % count;
        // A flag describes the edge that ends at its vertex, so both this vertex and the one
        // before it must lie on the plane.
        if (flag == 0) {
            ++onPlane;
            EXPECT_FLOAT_EQ(polygon[k][0], 1.0f);
            EXPECT_FLOAT_EQ(polygon[prev][0], 1.0f);
        }
    }
    EXPECT_EQ(onPlane, 1);

    polygon = a;
    scratch = b;
    polygon[0] = Vec4(0.0f, 0.0f, 2.0f, 1.0f);
    polygon[1] = Vec4(0.5f, 0.0f, 3.0f, 1.0f);
    polygon[2] = Vec4(0.0f, 0.5f, 2.0f, 1.0f);
    EXPECT_FALSE(space.clipTriangle(polygon, scratch, count, flags));
}

TEST(DiscreteProjectionSpace, ClipsEdgesToTheViewVolume)
{
    const DiscreteProjectionSpace space;
    BakedVertex ba, bb;
    float wa = 0.0f, wb = 0.0f;
    const ctr::FloatInterval inside = space.clipEdgeWorld(Vec3(0.0f, 0.0f, 0.0f), Vec3(3.0f, 0.0f, 0.0f), ba, bb, wa, wb);
    EXPECT_EQ(inside.start, 0.0f);
    EXPECT_NEAR(inside.end, 1.0f / 3.0f, 1e-6f);
    EXPECT_EQ(bb.x, 1048575);

    // Passed for both ends, so a write to either output would show.
    BakedVertex untouched{1, 2, 3};
    const ctr::FloatInterval outside =
        space.clipEdgeWorld(Vec3(-3.0f, 0.0f, 0.0f), Vec3(-2.0f, 0.5f, 0.0f), untouched, untouched, wa, wb);
    EXPECT_EQ(outside.start, 1.0f);
    EXPECT_EQ(outside.end, 0.0f);
    EXPECT_EQ(untouched, (BakedVertex{1, 2, 3}));

    // Clipped from either end, the cut lands on the same bits.
    BakedVertex ra, rb;
    const ctr::FloatInterval reverse = space.clipEdgeWorld(Vec3(3.0f, 0.0f, 0.0f), Vec3(0.0f, 0.0f, 0.0f), ra, rb, wa, wb);
    EXPECT_EQ(ra, bb);
    EXPECT_NEAR(reverse.start, 2.0f / 3.0f, 1e-6f);

    // From a point in view to a point behind the eye of a perspective view.
    const DiscreteProjectionSpace perspective = eyeAtOrigin();
    // The edge falls from z = 0.5 to -1, so w turns negative on the way. The x min plane cuts it
    // at t = 0.4, then the x max plane at two thirds of that piece, about 0.267, where z = 0.1.
    const ctr::FloatInterval behind =
        perspective.clipEdgeWorld(Vec3(0.1f, 0.1f, 0.5f), Vec3(0.1f, 0.1f, -1.0f), ba, bb, wa, wb);
    EXPECT_EQ(behind.start, 0.0f);
    EXPECT_LT(behind.end, 1.0f);
}
