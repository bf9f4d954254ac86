/*
 * Checks how cut planes in a scene graph end up in the flat arrays of the rendering context, and
 * how cuts and hidden nodes show in a rendered picture. The gathering tests hang planes under a
 * bare root, run the gatherer without an engine and read back counts, ids and equations. The scene
 * tests drive a whole engine through update() and compare picks or displayed pixels taken before
 * and after one change.
 */
#include "softrenderer/tests/engine/srEngineTestScene.h"

#include "softrenderer/engine/oxSoftwareCutPlaneSceneUpdate.h"

#include "scenegraph/nodes/oxCutPlane.h"
#include "scenegraph/nodes/oxCutPlaneManager.h"
#include "scenegraph/nodes/oxNode.h"

#include <string>

using sr::test::EngineTest;
using sr::test::V3;

namespace {

class CutPlaneGathering : public ::testing::Test {
protected:
    void SetUp() override
    {
        ox::initializeOxSystem(ox::InitType::SystemFull);
        ox::initializeOxSceneGraph();
        root = new ox::oxNode;
    }
    void TearDown() override
    {
        root = nullptr;
        ox::terminateOxSceneGraph();
        ox::terminateOxSystem();
    }

    // The returned pointer holds a reference of its own, so a test can still use the plane after
    // detaching it from its parent.
    ox::oxPointer<ox::oxCutPlane> addPlane(ox::oxNode* parent, float x)
    {
        ox::oxPointer<ox::oxCutPlane> plane(manager.createCutplane());
        plane->editLocalTransform(true).SetTranslate(V3(x, 0, 0));
        parent->attachChild(plane.get());
        return plane;
    }

    void gather()
    {
        // World transforms must be current first, because the equations are expected in world
        // space. The flag is then raised by hand: updateCutPlanes does nothing without it and
        // clears it when it has run.
        root->UpdateGS(true);
        context.cutPlanesChanged = true;
        gatherer.updateCutPlanes(&context, root.get());
    }

    std::vector<unsigned> groupSizes() const
    {
        // With no groups both ends of the range are null, which gives an empty vector.
        return std::vector<unsigned>(context.clipPlaneGroupSizes,
                                     context.clipPlaneGroupSizes + context.clipPlaneGroupCount);
    }

    ox::oxCutPlaneManager manager;
    ox::oxPointer<ox::oxNode> root;
    ox::oxSoftwareRenderingContext context{nullptr};
    ox::oxSoftwareCutPlaneSceneUpdate gatherer;
};

TEST_F(CutPlaneGathering, GroupsFollowTheGroupIds)
{
    // Group 1 goes to two planes outside the scene, so the pair below is group 2.
    ox::oxPointer<ox::oxCutPlane> spareA(manager.createCutplane()), spareB(manager.createCutplane());
    ASSERT_EQ(manager.groupCutPlanes({spareA, spareB}), 1u);
    auto b = addPlane(root.get(), 1.0f);
    auto single = addPlane(root.get(), 2.0f);
    auto c = addPlane(root.get(), 3.0f);
    ASSERT_EQ(manager.groupCutPlanes({b, c}), 2u);
    gather();
    EXPECT_FALSE(context.cutPlanesChanged);
    ASSERT_EQ(context.clipPlaneCount, 3u);
    // The sizes follow the group order, not the order of attachment: the single plane was attached
    // between b and c, yet its group of one precedes their group of two.
    EXPECT_EQ(groupSizes(), (std::vector<unsigned>{1, 2}));
    // The ungrouped plane comes first, with its own id and equation.
    EXPECT_EQ(context.clipPlaneIds[0], unsigned(single->getCutPlaneId()));
    // The equation is x - 2 = 0 for the plane moved to x = 2: normal +x in the first three values,
    // minus the distance in the fourth.
    EXPECT_FLOAT_EQ(context.clipPlanes[0][3], -2.0f);
    EXPECT_FLOAT_EQ(context.clipPlanes[0][0], 1.0f);
}

TEST_F(CutPlaneGathering, UngroupedPlanesAreGroupsOfTheirOwn)
{
    addPlane(root.get(), 1.0f);
    addPlane(root.get(), 2.0f);
    gather();
    EXPECT_EQ(context.clipPlaneCount, 2u);
    // Planes without a group must not be merged with each other, which would give one group of
    // two.
    EXPECT_EQ(groupSizes(), (std::vector<unsigned>{1, 1}));
}

TEST_F(CutPlaneGathering, DisabledAndHiddenPlanesAreLeftOutAndTheLastGoneLeavesNothing)
{
    auto disabled = addPlane(root.get(), 1.0f);
    disabled->setCutPlaneEnabled(false);
    ox::oxPointer<ox::oxNode> hidden(new ox::oxNode);
    hidden->setCullingMode(ox::oxSpatial::CULLING_HIDDEN);
    root->attachChild(hidden.get());
    // This plane is itself enabled; only its hidden parent keeps it out.
    addPlane(hidden.get(), 2.0f);
    auto kept = addPlane(root.get(), 3.0f);
    gather();
    ASSERT_EQ(context.clipPlaneCount, 1u);
    EXPECT_EQ(context.clipPlaneIds[0], unsigned(kept->getCutPlaneId()));

    // Without the flag nothing is gathered again.
    root->removeChild(kept.get());
    // The plane is gone from the tree, but the last gathering cleared the flag, so the old count
    // of 1 stays.
    gatherer.updateCutPlanes(&context, root.get());
    EXPECT_EQ(context.clipPlaneCount, 1u);

    // Only the disabled and the hidden plane are left now, so the counts drop to zero and the
    // arrays become null.
    gather();
    EXPECT_EQ(context.clipPlaneCount, 0u);
    EXPECT_EQ(context.clipPlaneGroupCount, 0u);
    EXPECT_EQ(context.clipPlanes, nullptr);
    EXPECT_EQ(context.clipPlaneGroupSizes, nullptr);
}

using SoftwareEngineScenes = EngineTest;

TEST_F(SoftwareEngineScenes, ACutBoxShowsExactlyTheKeptPixels)
{
    // A parallel camera: pixel x samples at x - 0.5 from the left edge of
    // the view (as OpenGL pixel x - 1 does), -4 + (x - 0.5) / 8 on the box's front face.
    engine->setCameraPerspective(false, true);
    engine->setCameraFrustum(-4.0f, 4.0f, -3.0f, 3.0f, 1.0f, 50.0f, true);
    scene->UpdateGS(true);
    update();
    // Filled row by row, so pixel (x, y) is found again at y * kWidth + x.
    std::vector<unsigned> uncut;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            uncut.push_back(engine->pickObjectId(unsigned(x), unsigned(y), nullptr, nullptr));

    // Cuts away x >= 0.03 (the side the plane's normal, +x, points to).
    ox::oxCutPlaneManager manager;
    ox::oxPointer<ox::oxCutPlane> plane(manager.createCutplane());
    // 0.03 lies between two sample columns: x = 32 samples at -0.0625 and is kept, x = 33 samples
    // at 0.0625 and is removed. No sample falls on the plane itself.
    plane->editLocalTransform(true).SetTranslate(V3(0.03f, 0, 0));
    scene->attachChild(plane.get());
    scene->UpdateGS(true);
    engine->forceUpdateCutPlanes();
    update();
    ASSERT_EQ(context().clipPlaneCount, 1u);
    int kept = 0, removed = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const float worldX = -4.0f + (float(x) - 0.5f) * 0.125f;
            const unsigned before = uncut[std::size_t(y) * kWidth + x];
            const unsigned after = engine->pickObjectId(unsigned(x), unsigned(y), nullptr, nullptr);
            // Along a parallel ray worldX is constant, so the cut takes either the whole box or
            // nothing from it. A pixel therefore keeps its former id or becomes 0.
            const unsigned expected = worldX < 0.03f ? before : 0u;
            ASSERT_EQ(after, expected) << "(" << x << ", " << y << ")";
            if (before != 0)
                ++(worldX < 0.03f ? kept : removed);
        }
    // Without these two counts the loop would also pass on a view that shows no box at all.
    EXPECT_GT(kept, 100);
    EXPECT_GT(removed, 100);
}

TEST_F(SoftwareEngineScenes, LightsUnderAHiddenNodeAreNotCollected)
{
    update();
    const std::vector<std::uint32_t> before = displayed();
    ox::oxPointer<ox::oxNode> hidden(new ox::oxNode);
    hidden->setCullingMode(ox::oxSpatial::CULLING_HIDDEN);
    auto* flood = new ox::oxLight(ox::oxLight::LT_AMBIENT);
    flood->setAmbient(Wm4::ColorRGB(1.0f, 1.0f, 1.0f));
    flood->setIntensity(5.0f);
    flood->setOn(true);
    hidden->attachChild(new ox::oxLightNode(flood));
    scene->attachChild(hidden.get());
    scene->UpdateGS(true);
    // The light mark restarts the average, so this picture and the first one are both a single
    // sub-frame with the same jitter and can be compared byte for byte.
    scene->setDirtyUp(ox::SF_LIGHT);
    update();
    EXPECT_EQ(displayed(), before);

    // Shown, the same light floods the box.
    hidden->setCullingMode(ox::oxSpatial::CULLING_BY_BOUND);
    scene->UpdateGS(true);
    scene->setDirtyUp(ox::SF_LIGHT);
    update();
    EXPECT_NE(displayed(), before);
}

} // namespace
