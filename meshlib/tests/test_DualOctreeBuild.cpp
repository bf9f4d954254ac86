#include "meshlib/dualoctree/oxDualOctree.h"
#include "meshlib/dualoctree/oxPotentialField.h"
#include "meshlib/tests/oxDualOctreeTestFields.h"

#include "scenegraph/core/oxPointer.h"
#include "system/oxProgressNotifier.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <map>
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

// Counts how often each point is asked for in a batch, by its exact bits.
class BatchRecorderDB : public AnalyticField {
public:
    using AnalyticField::AnalyticField;
    void multisamplePotentialAndGradient(const tSOAMultipleVector3f& points, unsigned count, const oxBBox& box,
                                         float* values, tSOAMultipleVector3f& gradients) const override
    {
        for (unsigned i = 0; i < count; ++i) {
            const Vec3 p = points.get(i);
            ++asked[{std::bit_cast<std::uint32_t>(p.X()), std::bit_cast<std::uint32_t>(p.Y()),
                     std::bit_cast<std::uint32_t>(p.Z())}];
        }
        AnalyticField::multisamplePotentialAndGradient(points, count, box, values, gradients);
    }
    mutable std::map<std::array<std::uint32_t, 3>, unsigned> asked;
};

// A sample grid point on the faces of cells that are no siblings (the
// children of two neighbouring cells), and a face or edge vertex that two
// neighbouring leaves fitted to the same samples, must be taken from the
// first batch that held it, not asked of the field again. With batches from
// the root down, and from the fourth level down as the remeshing asks.
TEST(DualOctreeBuild, SharedGridPointsAndLeafVerticesAreSampledOnce)
{
    for (const unsigned batchLevel : {0u, 4u}) {
        BatchRecorderDB field(torusField(0.6f, 0.25f));
        oxDualOctree octree(6);
        octree.init(field, kCubeDB, batchLevel);
        std::size_t points = 0, again = 0;
        for (const auto& [point, times] : field.asked) {
            ++points;
            again += times - 1;
        }
        ASSERT_GT(points, 20000u) << "batch level " << batchLevel;
        // Sampled anew, a fifth of them would be. Some stay: a cell the
        // surface misses fits its face and edge vertices to the middle of
        // the face or edge, a grid point of its finer neighbours.
        EXPECT_LT(double(again), 0.02 * double(points)) << "batch level " << batchLevel;
    }
}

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
