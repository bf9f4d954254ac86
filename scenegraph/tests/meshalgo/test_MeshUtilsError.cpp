#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/core/oxSceneGraph.h"
#include "scenegraph/meshalgo/oxMeshUtils.h"
#include "scenegraph/testsupport/oxTestRepairMeshes.h"

#include "platform/wm4/Wm4ColorRGB.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using ErrorVec3 = Wm4::Vector3<float>;

class MeshUtilsErrorTest : public ::testing::Test {
protected:
    void SetUp() override { ox::initializeOxSceneGraph(); }
    void TearDown() override { ox::terminateOxSceneGraph(); }
};

TEST_F(MeshUtilsErrorTest, ColoursEveryVertexIntoANewBufferOfPositionsNormalsAndColours)
{
    // Reference: the plane z = 0 facing +z, plus a face without area.
    auto reference = ox::test::makeRepairMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {2, 0, 0}}, {0, 1, 2, 0, 1, 3});
    const std::vector<ErrorVec3> points = {{0, 0, 2}, {1, 1, 0.1f}, {0, 0, -1}, {3, 3, -0.5f}};
    auto mesh = ox::test::makeRepairMesh(points, {0, 1, 2, 1, 2, 3}, {true, false, 2, 1});
    mesh->getVertexBuffer()->Normal3(1) = ErrorVec3(0, 1, 0);
    const ox::oxVertexBuffer* before = mesh->getVertexBuffer();

    ox::oxMeshUtils::ComputeError(mesh.get(), reference.get());
    const ox::oxVertexBuffer* after = mesh->getVertexBuffer();
    ASSERT_NE(after, before);
    ASSERT_EQ(after->GetVertexQuantity(), 4);
    const ox::oxAttributes& layout = after->GetAttributes();
    EXPECT_EQ(layout.GetChannels(ox::oxAttributes::CH_POSITION), 3);
    EXPECT_EQ(layout.GetChannels(ox::oxAttributes::CH_NORMAL), 3);
    EXPECT_EQ(layout.GetChannels(ox::oxAttributes::CH_COLOR, 0), 3);
    EXPECT_EQ(layout.GetChannels(ox::oxAttributes::CH_TCOORD, 0), 0);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(after->Position3(i), points[size_t(i)]) << "vertex " << i;
        // Every score is a negative distance or the running best of them,
        // never at or above a fifth of the best: all green.
        EXPECT_EQ(after->Color3(0, i), Wm4::ColorRGB(0, 1, 0)) << "vertex " << i;
    }
    EXPECT_EQ(after->Normal3(1), ErrorVec3(0, 1, 0));

    // An unreadable reference changes nothing.
    auto broken = ox::test::makeRepairMesh({{0, 0, 0}}, {0, 0, 5});
    ox::oxMeshUtils::ComputeError(mesh.get(), broken.get());
    EXPECT_EQ(mesh->getVertexBuffer(), after);
}

} // namespace
