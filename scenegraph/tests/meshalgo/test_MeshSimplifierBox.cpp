#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/core/oxSceneGraph.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/math/oxGenericTransformation.h"
#include "scenegraph/meshalgo/oxMeshSimplifierBox.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/testsupport/oxTestHullChecks.h"
#include "scenegraph/testsupport/oxTestMeshes.h"
#include "platform/wm4/Wm4Matrix3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using ox::oxGeometry;
using ox::oxMeshSimplifierBox;
using ox::oxNode;
using ox::oxPointer;
using SbVec3 = Wm4::Vector3<float>;
using SbBox = Wm4::Box3<float>;

class MeshSimplifierBoxTest : public ::testing::Test {
protected:
    void SetUp() override { ox::initializeOxSceneGraph(); }
    void TearDown() override { ox::terminateOxSceneGraph(); }
};

// The extents are half lengths: centre 1 with extent 1 covers 0 to 2 on that axis.
SbBox simplifierBox(const SbVec3& center, float ex, float ey, float ez)
{
    return SbBox(center, SbVec3::UNIT_X, SbVec3::UNIT_Y, SbVec3::UNIT_Z, ex, ey, ez);
}

// Compares centre and extent only. A test that cares about the box's axes has to check them
// itself.
void expectBox(const SbBox& box, const SbVec3& center, const SbVec3& extent, const char* what)
{
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(box.Center[i], center[i], 1e-5f) << what << " axis " << i;
        EXPECT_NEAR(box.Extent[i], extent[i], 1e-5f) << what << " axis " << i;
    }
}

// Each three positions in a row become one triangle, so no vertex is shared. An empty list gives a
// geometry with no vertices and no indices, which the scene test uses on purpose.
oxPointer<oxGeometry> simplifierMesh(const std::vector<SbVec3>& positions)
{
    std::vector<int> indices;
    for (int i = 0; i + 2 < int(positions.size()); i += 3)
        indices.insert(indices.end(), {i, i + 1, i + 2});
    return new oxGeometry(ox::test::makeTestVertices(positions, {}).get(), ox::test::makeTestIndices(indices).get(),
                          false, -2);
}

TEST_F(MeshSimplifierBoxTest, AxisAlignedBoxArithmetic)
{
    const SbBox unit = simplifierBox(SbVec3(1, 2, 3), 1, 2, 3);
    // The box covers 0 to 2 on x, so x = 2 lies on the boundary and counts as inside, while 2.001
    // is out.
    EXPECT_TRUE(oxMeshSimplifierBox::InAABB(SbVec3(2, 2, 3), unit)); // on a face
    EXPECT_FALSE(oxMeshSimplifierBox::InAABB(SbVec3(2.001f, 2, 3), unit));
    // An empty box contains nothing, not even the origin.
    EXPECT_FALSE(oxMeshSimplifierBox::InAABB(SbVec3(0, 0, 0), oxMeshSimplifierBox::EmptyAABB()));

    ox::oxGenericTransformation<float> identity;
    expectBox(oxMeshSimplifierBox::XFormAABB(unit, identity), SbVec3(1, 2, 3), SbVec3(1, 2, 3), "identity");
    ox::oxGenericTransformation<float> quarter;
    quarter.SetRotate(Wm4::Matrix3<float>(SbVec3(0, 0, 1), 1.5707963f));
    quarter.SetTranslate(SbVec3(10, 0, 0));
    // A quarter turn about z takes (x, y) to (-y, x). The centre (1, 2, 3) goes to (-2, 1, 3) and
    // the shift by 10 makes it (8, 1, 3), while the x and y extents 1 and 2 change places.
    expectBox(oxMeshSimplifierBox::XFormAABB(unit, quarter), SbVec3(8, 1, 3), SbVec3(2, 1, 3), "quarter turn");

    SbBox tilted = simplifierBox(SbVec3(0, 0, 0), 1, 1, 1);
    tilted.Axis[0] = SbVec3(0, 1, 0);
    tilted.Axis[1] = SbVec3(-1, 0, 0);
    const SbBox merged = oxMeshSimplifierBox::MergeAABB(tilted, simplifierBox(SbVec3(5, 0, 0), 1, 1, 1));
    // On x the boxes cover -1 to 1 and 4 to 6, together -1 to 6, which is centre 2.5 and extent
    // 3.5. The gap between them is filled.
    expectBox(merged, SbVec3(2.5f, 0, 0), SbVec3(3.5f, 1, 1), "disjoint");
    // The result carries the axes of the first box, not the world axes of the second.
    EXPECT_EQ(merged.Axis[0], SbVec3(0, 1, 0));
    // An empty box adds nothing, on either side.
    expectBox(oxMeshSimplifierBox::MergeAABB(unit, oxMeshSimplifierBox::EmptyAABB()), SbVec3(1, 2, 3), SbVec3(1, 2, 3),
              "empty second");
    expectBox(oxMeshSimplifierBox::MergeAABB(oxMeshSimplifierBox::EmptyAABB(), unit), SbVec3(1, 2, 3), SbVec3(1, 2, 3),
              "empty first");
}

TEST_F(MeshSimplifierBoxTest, PointSetsAndBuffers)
{
    const std::vector<SbVec3> points{SbVec3(-1, 0, 2), SbVec3(3, 4, 2), SbVec3(0, -2, 5)};
    // On x the points run from -1 to 3, giving centre 1 and extent 2; on y from -2 to 4, giving 1
    // and 3; on z from 2 to 5, giving 3.5 and 1.5.
    expectBox(oxMeshSimplifierBox::GrowAABB(3, points.data()), SbVec3(1, 1, 3.5f), SbVec3(2, 3, 1.5f), "points");
    // A count of zero or a null array gives the empty box, whichever of the two is missing.
    EXPECT_TRUE(oxMeshSimplifierBox::IsEmptyAABB(oxMeshSimplifierBox::GrowAABB(0, points.data())));
    EXPECT_TRUE(oxMeshSimplifierBox::IsEmptyAABB(oxMeshSimplifierBox::GrowAABB(3, nullptr)));
    EXPECT_TRUE(oxMeshSimplifierBox::IsEmptyAABB(oxMeshSimplifierBox::GrowGaussFitBB(0, points.data(), 12)));

    std::vector<SbVec3> line;
    for (int i = 0; i < 20; ++i)
        line.emplace_back(float(i), float(i), 0.1f * float(i % 2));
    // The points run along the diagonal of the xy plane with a small zigzag in z, so a fitted box
    // need not follow the world axes. Each point is therefore projected onto the box's own axes;
    // containment is checked, tightness is not.
    const SbBox fit = oxMeshSimplifierBox::GrowGaussFitBB(int(line.size()), line.data(), 12);
    for (const SbVec3& p : line) {
        const SbVec3 d = p - fit.Center;
        for (int k = 0; k < 3; ++k)
            EXPECT_LE(std::abs(d.Dot(fit.Axis[k])), fit.Extent[k] + 1e-4f);
    }

    // The sevens are markers that show whether a call wrote to its output parameters.
    SbVec3 center(7, 7, 7), extent(7, 7, 7);
    oxPointer<ox::oxVertexBuffer> single = ox::test::makeTestVertices({SbVec3(1, 2, 3)}, {});
    // One vertex is enough for success: the box then has extent zero, which is not the same as
    // being empty.
    ASSERT_TRUE(oxMeshSimplifierBox::GrowAABB(single.get(), center, extent));
    EXPECT_EQ(center, SbVec3(1, 2, 3));
    EXPECT_EQ(extent, SbVec3(0, 0, 0));
    oxPointer<ox::oxVertexBuffer> none = ox::test::makeTestVertices({}, {});
    center = SbVec3(7, 7, 7);
    EXPECT_FALSE(oxMeshSimplifierBox::GrowAABB(none.get(), center, extent));
    EXPECT_FALSE(oxMeshSimplifierBox::GrowAABB(nullptr, center, extent));
    // Neither the buffer without vertices nor the null buffer may have touched the centre.
    EXPECT_EQ(center, SbVec3(7, 7, 7));
}

TEST_F(MeshSimplifierBoxTest, SceneBoxesNeverAnswerWithAnEarlierCall)
{
    oxPointer<oxNode> root = new oxNode();
    oxPointer<oxGeometry> a = simplifierMesh({SbVec3(0, 0, 0), SbVec3(1, 1, 1), SbVec3(0, 1, 0)});
    oxPointer<oxGeometry> b = simplifierMesh({SbVec3(4, -1, 0), SbVec3(5, 0, 2), SbVec3(4, 0, 0)});
    oxPointer<oxNode> inner = new oxNode();
    root->attachChild(a.get());
    root->attachChild(inner.get());
    inner->attachChild(b.get());
    inner->editLocalTransform(true).SetTranslate(SbVec3(0, 0, 10));
    // World transforms are derived from the local ones here, so this has to follow the last
    // transform edit and come before the world space query.
    root->UpdateGS(true);

    // Without transforms, a covers 0 to 1 on each axis and b covers x 4 to 5, y -1 to 0, z 0 to 2.
    // The union is x 0 to 5, y -1 to 1, z 0 to 2.
    expectBox(oxMeshSimplifierBox::GetAABBFromSceneGraph(root.get(), false), SbVec3(2.5f, 0, 1), SbVec3(2.5f, 1, 1),
              "model space");
    // The inner node lifts b to z 10 to 12, so the union covers z 0 to 12: centre 6, extent 6. The
    // x and y values stay as before.
    expectBox(oxMeshSimplifierBox::GetAABBFromSceneGraph(root.get(), true), SbVec3(2.5f, 0, 6), SbVec3(2.5f, 1, 6),
              "world space");

    oxPointer<oxNode> bare = new oxNode();
    bare->attachChild(new oxNode());
    bare->attachChild(simplifierMesh({}).get()); // a geometry without vertices
    struct Case {
        const char* name;
        oxNode* root;
    };
    // Inside the loop root is the measurable scene from above, and c.root is the one that has
    // nothing to measure.
    for (const Case& c : {Case{"null root", nullptr}, Case{"no geometry", bare.get()}}) {
        // Measure something first: the failure must not repeat it.
        (void)oxMeshSimplifierBox::GetAABBFromSceneGraph(root.get(), true);
        EXPECT_TRUE(oxMeshSimplifierBox::IsEmptyAABB(oxMeshSimplifierBox::GetAABBFromSceneGraph(c.root, true)))
            << c.name;
    }
    // A geometry child next to the empty one still counts.
    bare->attachChild(simplifierMesh({SbVec3(4, -1, 0), SbVec3(5, 0, 2), SbVec3(4, 0, 0)}).get());
    // Only the new triangle counts, x 4 to 5, y -1 to 0, z 0 to 2. Had the empty geometry added a
    // point at the origin, the box would reach back to x = 0.
    expectBox(oxMeshSimplifierBox::GetAABBFromSceneGraph(bare.get(), false), SbVec3(4.5f, -0.5f, 1),
              SbVec3(0.5f, 0.5f, 1), "after an empty geometry");
}

TEST_F(MeshSimplifierBoxTest, ProxyGeometries)
{
    struct Case {
        const char* name;
        SbVec3 extent;
        SbVec3 normal;
        int flatAxis;
    };
    // The first three rows flatten the shortest axis. The last two give a quad across x, although
    // y is shortest in one and all the sides are equal in the other, so flatAxis must not be
    // worked out as the smallest extent.
    const Case cases[] = {
        {"x > y > z", SbVec3(3, 2, 1), SbVec3(0, 0, -1), 2}, {"z > x > y", SbVec3(2, 1, 3), SbVec3(0, -1, 0), 1},
        {"z > y > x", SbVec3(1, 2, 3), SbVec3(1, 0, 0), 0},  {"x > z > y", SbVec3(3, 1, 2), SbVec3(1, 0, 0), 0},
        {"cube", SbVec3(2, 2, 2), SbVec3(1, 0, 0), 0},
    };
    for (const Case& c : cases) {
        // The centre differs on each axis, so a mix-up of axes shows in the positions.
        const SbBox box = simplifierBox(SbVec3(10, 20, 30), c.extent.X(), c.extent.Y(), c.extent.Z());
        oxPointer<oxGeometry> quad = oxMeshSimplifierBox::CreateBillboardGeode(box);
        ASSERT_EQ(quad->getVertexBuffer()->GetVertexQuantity(), 4) << c.name;
        ASSERT_EQ(quad->getIndexBuffer()->GetIndexQuantity(), 6) << c.name;
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(quad->getVertexBuffer()->Normal3(i), c.normal) << c.name;
            const SbVec3 p = quad->getVertexBuffer()->Position3(i);
            // The quad lies in the plane through the box centre, and its corners reach the full
            // extent on the other two axes. Exact comparison works because these are small whole
            // numbers.
            EXPECT_EQ(p[c.flatAxis], box.Center[c.flatAxis]) << c.name;
            for (int k = 0; k < 3; ++k) {
                if (k != c.flatAxis) {
                    EXPECT_EQ(std::abs(p[k] - box.Center[k]), box.Extent[k]) << c.name;
                }
            }
        }
    }

    SbBox turned = simplifierBox(SbVec3(1, 1, 1), 0.5f, 1.0f, 2.0f);
    // The axes are turned a quarter about z and still form a right-handed set, so the turn does
    // not mirror the solid.
    turned.Axis[0] = SbVec3(0, 1, 0);
    turned.Axis[1] = SbVec3(-1, 0, 0);
    for (const SbBox& box : {simplifierBox(SbVec3(0, 0, 0), 0.5f, 0.5f, 0.5f), turned}) {
        oxPointer<oxGeometry> solid = oxMeshSimplifierBox::CreateBoxGeode(box);
        EXPECT_EQ(solid->getVertexBuffer()->GetVertexQuantity(), 8);
        // Twelve triangles share the eight corners, two to each side of the box.
        EXPECT_EQ(solid->getIndexBuffer()->GetIndexQuantity(), 36);
        EXPECT_TRUE(ox::test::hullIsClosed(*solid));
        // The sides are twice the extents, hence the factor 8: the cube gives 8 * 0.125 = 1 and
        // the turned box 8 * 0.5 * 1 * 2 = 8. The sign counts too, so a solid wound the other way
        // round fails.
        EXPECT_NEAR(ox::test::hullSignedVolume(*solid), 8.0 * box.Extent[0] * box.Extent[1] * box.Extent[2], 1e-5);
        // Normals are computed and point away from the centre.
        for (int i = 0; i < 8; ++i) {
            const SbVec3 out = solid->getVertexBuffer()->Position3(i) - box.Center;
            EXPECT_GT(solid->getVertexBuffer()->Normal3(i).Dot(out), 0.0f);
        }
    }
}

} // namespace
