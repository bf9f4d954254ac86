#include "meshlib/dualoctree/oxDualOctree.h"
#include "meshlib/dualoctree/oxPotentialField.h"
#include "meshlib/tests/oxDualOctreeTestFields.h"

#include "scenegraph/core/oxPointer.h"
#include "system/oxProgressNotifier.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace ox {
namespace {

using namespace dualoctreetest;

struct RecordingNotifierDB : oxProgressNotifier {
    std::vector<double> values;
    void setCurrentStepProgress(double progress) override
    {
        values.push_back(progress);
        oxProgressNotifier::setCurrentStepProgress(progress);
    }
};

const oxBBox kCubeDB = oxBBox::Make(Vec3(-1, -1, -1), Vec3(1, 1, 1));

TEST(DualOctreeBuild, MaxLevelZeroMakesTheRootALeafAndEndsTheProgressAtOne)
{
    AnalyticField field(sphereField(Vec3(0.1f, 0, 0), 0.5f));
    oxDualOctree octree(0);
    RecordingNotifierDB notifier;
    octree.setProgressNotifier(&notifier);
    octree.init(field, kCubeDB, 4);
    ASSERT_TRUE(octree.getRootNode().isLeaf());
    // The leaf's value is the field's own at its vertex.
    const oxDualOctreeNode::tLeafInternalData* leaf = octree.getRootNode().getLeafData();
    ASSERT_NE(leaf, nullptr);
    EXPECT_NEAR(leaf->value, field.value(leaf->position), 1e-6f);
    ASSERT_FALSE(notifier.values.empty());
    EXPECT_EQ(notifier.values.back(), 1.0);
    // 6 face centres and 12 edge midpoints of the root, flagged as fits.
    EXPECT_EQ(octree.getVertexTable()->getNoElements(), 18u);
    for (auto it = octree.getVertexTable()->begin(); it != octree.getVertexTable()->end(); ++it)
        EXPECT_TRUE(floatFlag(it.value().position.Z()));
}

TEST(DualOctreeBuild, AFieldWithoutSurfaceGivesARootLeafSampledAtItsVertex)
{
    struct NowhereDB : AnalyticField {
        NowhereDB()
            : AnalyticField([](const Vec3& p, Vec3& g) {
                  g = Vec3(1, 0, 0);
                  return p.X() + 5.0f;
              })
        {}
        bool isosurfaceInsideBBox(const oxBBox&) const override { return false; }
    } field;
    oxDualOctree octree(6);
    octree.init(field, oxBBox::Make(Vec3(-2, -2, -2), Vec3(2, 2, 2)), 4);
    ASSERT_TRUE(octree.getRootNode().isLeaf());
    // Without samples the fit is the cube's centre: 5 / half extent 2.
    EXPECT_FLOAT_EQ(octree.getRootNode().getLeafValue(), 2.5f);
    const oxPointer<oxGeometry> mesh(octree.mesh(field, false));
    EXPECT_TRUE(soupOf(*mesh).triangles.empty());
}

TEST(DualOctreeBuild, OctreesMoveTheirTreeAndTheBatchTypeIsPadded)
{
    AnalyticField field(sphereField(Vec3(0, 0, 0), 0.5f));
    oxDualOctree a(3);
    a.init(field, kCubeDB, 4);
    oxDualOctree b(std::move(a));
    EXPECT_FALSE(a.hasTree());
    EXPECT_EQ(a.getVertexTable(), nullptr);
    ASSERT_TRUE(b.hasTree());
    EXPECT_FALSE(soupOf(*oxPointer<oxGeometry>(b.mesh(field, false))).triangles.empty());
    EXPECT_EQ(a.mesh(field, false), nullptr) << "no tree, no mesh";

    tSOAMultipleVector3f batch(5);
    EXPECT_EQ(batch.getNoSamples(), 5u);
    EXPECT_EQ(tSOAMultipleVector3f::paddedCount(5), 8u);
    for (const float* array : {batch.x, batch.y, batch.z})
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(array) % 16, 0u);
    batch.set(4, Vec3(1, 2, 3));
    tSOAMultipleVector3f moved(std::move(batch));
    EXPECT_EQ(moved.get(4), Vec3(1, 2, 3));
    EXPECT_EQ(batch.x, nullptr);
}

} // namespace
} // namespace ox
