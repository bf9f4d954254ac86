/*
 * Checks the manager's levels of detail from the ratio list to the scene graph. Ratios are first
 * put in order, then resolved against the published count of shown triangles, and a changed result
 * starts a background run that is polled until idle and picked up by updateSimplification. Other
 * tests call the tree-building step of SimplifyThread directly, to see which geometries a run
 * would get, or look at the nodes makeLODs puts in place of the instances' geometries.
 */
#include "kydLodFixture.h"

#include "kernel/database/kydInstance.h"
#include "kernel/illustrate/IllustrateData.h"
#include "kernel/model/SimplifyThread.h"

#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "simplification/core/oxInstanceCounterMetadata.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QThread>

#include <cfloat>
#include <limits>

namespace kyd::test {
namespace {

// The vector is edited in place and the return value tells whether anything changed. Values up to
// 1 are shares and larger ones triangle targets: {3, 0.5} gains a leading 1 and keeps 3 before
// 0.5, while 1.5 falls to 1 and merges with the full level. Both 0 and -1 are raised to the same
// tiny value, so they too end up as one entry.
TEST(CorrectRatios, GivesTheLevelsInOrderWithTheFullLevelFirst)
{
    // For a float, min() is the smallest positive normal value, not the most negative one.
    const float smallest = std::numeric_limits<float>::min();
    struct Row {
        const char* name;
        std::vector<float> in;
        std::vector<float> out;
        bool changed;
    };
    const Row rows[] = {
        {"single share", {0.5f}, {1.0f, 0.5f}, true},
        {"between one and two", {1.5f, 0.5f}, {1.0f, 0.5f}, true},
        {"repeats", {0.2f, 0.2f, 1.0f}, {1.0f, 0.2f}, true},
        {"triangle target", {3.0f, 0.5f}, {1.0f, 3.0f, 0.5f}, true},
        {"empty", {}, {1.0f}, true},
        {"not positive", {0.0f, -1.0f}, {1.0f, smallest}, true},
        {"ascending", {0.5f, 1.0f}, {1.0f, 0.5f}, true},
        {"already correct", {1.0f, 0.5f}, {1.0f, 0.5f}, false},
    };
    for (const Row& row : rows) {
        std::vector<float> ratios = row.in;
        EXPECT_EQ(oxDMManager::correctRatios(ratios), row.changed) << "case " << row.name;
        EXPECT_EQ(ratios, row.out) << "case " << row.name;
    }
}

class LevelsOfDetail : public KernelLibraryTest {
protected:
    // Polls every 2 ms and gives up after 20 s, so a stuck run fails the caller's assertion
    // instead of hanging the test. Idle means that the run has ended; its result still waits for
    // updateSimplification.
    static bool waitUntilIdle(oxDMManager& manager)
    {
        QElapsedTimer timer;
        timer.start();
        while (manager.isSimplificationInProgress()) {
            if (timer.elapsed() > 20000)
                return false;
            QThread::msleep(2);
        }
        return true;
    }
    // Publishes the count without drawing a frame. It has to be set before the ratios, since
    // shares are turned into triangle targets with it.
    static void setShownTriangles(LodEnvironment& env, uint64_t triangles)
    {
        kydSceneGraphAnalyzer::Statistics statistics;
        statistics.displayedTriangleCount = triangles;
        env.renderer().getSceneGraphAnalyzer().publishStatistics(statistics);
    }
};

TEST_F(LevelsOfDetail, RatiosStartARunOnlyWhenTheyOrTheShownTrianglesChange)
{
    LodEnvironment env;
    ASSERT_TRUE(env.ready);
    AppEventLog log(env.application());
    setShownTriangles(env, 40000);

    std::vector<float> full{1.0f};
    env.manager().setSimplificationRatios(full);
    EXPECT_TRUE(log.events.empty());
    EXPECT_EQ(env.manager().getSimplificationRatios(), std::vector<float>{1.0f});

    // With 40000 triangles shown, the share 0.25 becomes the target 0.25 * 40000 = 10000, written
    // back into the caller's vector as well as stored.
    std::vector<float> quarter{1.0f, 0.25f};
    env.manager().setSimplificationRatios(quarter);
    EXPECT_EQ(quarter, (std::vector<float>{1.0f, 10000.0f}));
    EXPECT_EQ(env.manager().getSimplificationRatios(), (std::vector<float>{1.0f, 10000.0f}));
    EXPECT_EQ(log.events, std::vector<int>{kydAppEventSimplificationStarted});

    // A fresh vector is needed because the last call overwrote the share in quarter. It resolves
    // to 10000 again, equal to the stored target, so no second start event is logged.
    std::vector<float> again{1.0f, 0.25f};
    env.manager().setSimplificationRatios(again);
    EXPECT_EQ(log.events.size(), 1u);
    ASSERT_TRUE(waitUntilIdle(env.manager()));
}

TEST_F(LevelsOfDetail, EachComponentAndEachSharedGeometryIsCollectedOnceWithItsVisibleInstanceCount)
{
    LodEnvironment env;
    ASSERT_TRUE(env.ready);
    // A grid of n has 2 * n * n triangles: 8 for this one and 18 for the grid of 3 below.
    ox::oxPointer<ox::oxGeometry> grid = makeGrid(2);
    ox::oxRttiInterface* copy = nullptr;
    ASSERT_TRUE(grid->Clone(copy));
    ox::oxPointer<ox::oxGeometry> sharing(static_cast<ox::oxGeometry*>(copy));
    const oxDMComponentId a = env.addComponent(grid.get());
    const oxDMComponentId b = env.addComponent(sharing.get());
    const oxDMComponentId c = env.addComponent(makeGrid(3).get());
    // This instance alone is moved, so the transform check at the end can tell it from the others.
    const oxDMInstanceId first = env.addInstance(a, {}, {5, 0, 0});
    env.addInstance(a, {});
    env.addInstance(b, {});
    for (int i = 0; i < 3; ++i)
        env.addInstance(c, {});
    ASSERT_TRUE(env.makeLODs());
    env.update();

    // The thread object is not started; its collecting step is called directly and has finished
    // when it returns.
    SimplifyThread thread(&env.application(), 1 << 20, {1.0f});
    bool found = false;
    ox::oxPointer<ox::oxNode> tree(thread.buildSimplificationNode(env.modelRoot(), found));
    EXPECT_TRUE(found);
    ASSERT_EQ(tree->getNbChildren(), 2);

    struct Expected {
        const char* name;
        int triangles;
        uint32_t instances;
    };
    // Three components give two entries, as the clone in b adds none of its own. Three instances
    // show the 8-triangle grid, but the count is 2, that of a's instances; the one of b is not
    // added.
    const Expected expected[] = {{"1.veb", 8, 2}, {"2.veb", 18, 3}};
    for (int i = 0; i < 2; ++i) {
        auto* holder = static_cast<ox::oxNode*>(tree->getChild(i));
        EXPECT_EQ(holder->GetName(), expected[i].name);
        auto* clone = ox::oxStaticCast<ox::oxGeometry>(holder->getChild(0));
        ASSERT_NE(clone, nullptr);
        EXPECT_EQ(clone->GetTriangleQuantity(), expected[i].triangles) << expected[i].name;
        auto* counter = ox::oxStaticCast<ox::oxInstanceCounterMetadata>(
            clone->findMetadata(ox::oxInstanceCounterMetadata::MetadataTypeId));
        ASSERT_NE(counter, nullptr) << expected[i].name;
        EXPECT_EQ(counter->getNoInstances(), expected[i].instances);
        // The data stays where it lies; the clone carries only its place.
        EXPECT_FALSE(clone->getVertexBuffer()->isCPUResident());
        EXPECT_FALSE(clone->getIndexBuffer()->isCPUResident());
        EXPECT_EQ(clone->getMaterialState(), nullptr);
    }
    // The collected clone stands where the first instance of its component stands in the world,
    // here at (5, 0, 0).
    auto* firstClone = static_cast<ox::oxNode*>(tree->getChild(0))->getChild(0);
    EXPECT_TRUE(firstClone->getLocalTransform().Equals(env.manager().getInstanceSpatial(first)->getWorldTransform()));
}

TEST_F(LevelsOfDetail, ALevelOfDetailNodeGivesItsFullLevelOnly)
{
    LodEnvironment env;
    ASSERT_TRUE(env.ready);
    const oxDMComponentId component = env.addComponent(makeGrid(2).get());
    const oxDMInstanceId id = env.addInstance(component, {});
    ASSERT_TRUE(env.makeLODs());
    auto* lod = ox::oxStaticCast<ox::oxLODNode>(env.manager().getInstanceSpatial(id));
    ASSERT_NE(lod, nullptr);
    // The extra level has 2 triangles against 8 for the full one, so the triangle count below
    // shows which level was taken.
    lod->attachLODChild(1, makeGrid(1).get());
    env.update();

    SimplifyThread thread(&env.application(), 1 << 20, {1.0f});
    bool found = false;
    ox::oxPointer<ox::oxNode> tree(thread.buildSimplificationNode(env.modelRoot(), found));
    ASSERT_EQ(tree->getNbChildren(), 1);
    auto* clone = ox::oxStaticCast<ox::oxGeometry>(static_cast<ox::oxNode*>(tree->getChild(0))->getChild(0));
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->GetTriangleQuantity(), 8);
    // A single instance leaves no counter on the clone, so code reading it has to accept null,
    // unlike the counts of 2 and 3 above.
    EXPECT_EQ(clone->findMetadata(ox::oxInstanceCounterMetadata::MetadataTypeId), nullptr);
}

TEST_F(LevelsOfDetail, AModelHiddenInTheActiveViewHasNothingToSimplify)
{
    LodEnvironment env;
    ASSERT_TRUE(env.ready);
    const oxDMComponentId component = env.addComponent(makeGrid(2).get());
    const oxDMInstanceId one = env.addInstance(component, {});
    const oxDMInstanceId two = env.addInstance(component, {});
    ASSERT_TRUE(env.makeLODs());
    env.application().addActiveView(1);
    // Each instance has four bits in the mask and the lowest of them is set here: ids 1 and 2
    // would give 0x110. The one is widened before the shift because from id 8 on the shift reaches
    // 32, too far for an int.
    env.application().setInstanceState({(uint64_t(1) << (4 * one.id)) | (uint64_t(1) << (4 * two.id))});
    env.update();
    AppEventLog log(env.application());
    setShownTriangles(env, 16);

    std::vector<float> ratios{1.0f, 0.5f};
    env.manager().setSimplificationRatios(ratios);
    ASSERT_TRUE(waitUntilIdle(env.manager()));
    // The run starts and ends normally although both instances are hidden; that there was nothing
    // to do comes out at this call, which also empties the stored ratios. The applied event is
    // sent even so.
    EXPECT_EQ(env.manager().updateSimplification(), SIMPLIFICATION_NOTHING_TO_SIMPLIFY);
    EXPECT_TRUE(env.manager().getSimplificationRatios().empty());
    EXPECT_EQ(log.events, (std::vector<int>{kydAppEventSimplificationStarted, kydAppEventSimplificationApplied}));
    // Taken once: the next poll finds nothing pending.
    EXPECT_EQ(env.manager().updateSimplification(), SIMPLIFICATION_IDLE);
}

TEST_F(LevelsOfDetail, InstancesGetLevelOfDetailNodesThatLendTheGeometryItsPlace)
{
    LodEnvironment env;
    ASSERT_TRUE(env.ready);
    ox::oxPointer<ox::oxGeometry> grid = makeGrid(2);
    const oxDMComponentId component = env.addComponent(grid.get());
    const oxDMInstanceId group = env.addInstance(env.addAssemblyComponent(), {});
    const oxDMInstanceId id = env.addInstance(component, group, {1, 2, 3});
    // Before makeLODs the instance's spatial is the geometry itself. The settings below are given
    // distinct values to follow where each one ends up, on the new node or on the geometry under
    // it.
    auto* geometry = static_cast<ox::oxGeometry*>(env.manager().getInstanceSpatial(id));
    geometry->setExcludedCutPlaneFlags(5);
    geometry->setVertexColorBlend(1.0f);
    geometry->setCullingMode(1);
    ox::oxMetadataInterface* metadata = geometry->findMetadata(RendererMetaData::MetadataTypeId);
    EXPECT_FALSE(env.manager().hasLOD());

    ASSERT_TRUE(env.makeLODs());
    EXPECT_TRUE(env.manager().hasLOD());
    auto* lod = ox::oxStaticCast<ox::oxLODNode>(env.manager().getInstanceSpatial(id));
    ASSERT_NE(lod, nullptr);
    EXPECT_EQ(lod->GetName(), "#kyd::i#" + std::to_string(id.id));
    EXPECT_EQ(lod->getParent(), env.manager().getInstanceSpatial(group));
    EXPECT_EQ(lod->getCullingMode(), 1);
    // Compared by address: the node and its full level share one metadata object, not two equal
    // copies.
    EXPECT_EQ(lod->findMetadata(RendererMetaData::MetadataTypeId), metadata);
    EXPECT_EQ(lod->getLocalTransform().GetTranslate(), Wm4::Vector3<float>(1, 2, 3));
    auto* full = ox::oxStaticCast<ox::oxGeometry>(lod->getChild(0));
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(full->GetName(), "#kyd::i#0");
    EXPECT_EQ(full->getVertexBuffer(), grid->getVertexBuffer());
    EXPECT_EQ(full->getIndexBuffer(), grid->getIndexBuffer());
    EXPECT_EQ(full->findMetadata(RendererMetaData::MetadataTypeId), metadata);
    EXPECT_EQ(full->getExcludedCutPlaneFlags(), 5);
    EXPECT_EQ(full->getVertexColorBlend(), 1.0f) << "the vertex colours still show";
    // The placement has moved up to the node. If the geometry kept it too, the translation would
    // count twice and put the part at (2, 4, 6).
    EXPECT_TRUE(full->getLocalTransform().IsIdentity());

    // A placeholder in the tree stops the restoring walk.
    auto* placeholder = new kydInstance;
    static_cast<ox::oxNode*>(env.manager().getInstanceSpatial(group))->attachChild(placeholder);
    EXPECT_FALSE(env.manager().removeSimplification(env.modelRoot()));
}

} // namespace
} // namespace kyd::test
