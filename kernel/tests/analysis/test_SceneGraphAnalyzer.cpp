/*
 * Builds small scenes in a LodEnvironment and checks what the scene graph analyzer makes of them:
 * the visible set, the statistics, the selection and X-ray marks, and the camera's depth range. A
 * scene test adds components and instances, calls makeLODs and then update, sets states and
 * camera, runs updateController and reads the results back. The order matters, because a frame in
 * which nothing counts as changed keeps the previous analysis. One test needs no scene and calls
 * the depth range fitting directly.
 */
#include "../model/kydLodFixture.h"

#include "kernel/analysis/detail/kydSceneJobWorker.h"
#include "kernel/analysis/kydSceneGraphAnalyzer.h"

#include "scenegraph/bounds/oxBoundingVolume.h"
#include "scenegraph/engine/oxStatisticsCollector.h"
#include "system/ConcurrentPool.h"
#include "system/oxSystemUtils.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>
#include <set>

namespace kyd::test {
namespace {

using Statistics = kydSceneGraphAnalyzer::Statistics;

// Reduces the visible set to instance ids, so a comparison does not depend on the order of the
// walk. Duplicates merge here; the thread comparison further down uses a multiset to see them.
std::set<uint32_t> visibleIds(const kydSceneGraphAnalyzer& analyzer)
{
    std::set<uint32_t> ids;
    for (const ox::oxSpatial* spatial : analyzer.getVisibleSet())
        ids.insert(oxDMManager::getInstanceId(spatial).id);
    return ids;
}

// Shifts a state to the four bits that belong to an id, so one 64-bit word holds the ids 0 to 15.
// State 4 for id 2 gives 4 << 8 = 0x400. The id must stay below 16; larger ids go into word id /
// 16 at place id % 16, as the thread test does.
uint64_t stateWord(uint32_t id, uint32_t state)
{
    return uint64_t(state) << (4 * id);
}

const RendererMetaData* metadataOf(LodEnvironment& env, oxDMInstanceId id)
{
    return ox::oxStaticCast<const RendererMetaData>(
        env.manager().getInstanceSpatial(id)->findMetadata(RendererMetaData::MetadataTypeId));
}

class SceneAnalyzer : public KernelLibraryTest {
protected:
    kydSceneGraphAnalyzer& analyzer(LodEnvironment& env) { return env.renderer().getSceneGraphAnalyzer(); }

    // A frame in which the instance states count as changed.
    void frameWithStates(LodEnvironment& env)
    {
        // The root is marked before the controller runs, so that the same frame picks up the
        // states. A test sets the application's states first and calls this afterwards.
        env.modelRoot()->setDirty(0x1000000, false, false);
        analyzer(env).updateController(nullptr);
    }

    // A flat square of side 4, centred 10 in front of the origin, ready to
    // draw; radius is its world bound's.
    void addSquareTenAhead(LodEnvironment& env, oxDMInstanceId& id, float& radius)
    {
        // ASSERT macros leave this helper only, and need it to return void. Hence the results in
        // reference parameters and the ASSERT_NO_FATAL_FAILURE around the calls, which ends the
        // test as well.
        ASSERT_TRUE(env.ready);
        id = env.addInstance(env.addComponent(makeGrid(2, 4.0f).get()), {}, {-2, -2, -10});
        ASSERT_TRUE(env.makeLODs());
        env.update();
        radius = env.manager().getInstanceSpatial(id)->getWorldBound().getRadius();
        // A test below puts the camera 1.5 before the square and expects it inside the sphere,
        // which needs a radius above that.
        ASSERT_GT(radius, 1.5f);
    }
};

TEST_F(SceneAnalyzer, VisibleSpacesAndInstanceStatesDecideWhatIsDrawnAndCounted)
{
    LodEnvironment env;
    ASSERT_TRUE(env.ready);
    // Instance 1 (2 triangles) takes the state of the row; 2 (8) and 3 (18) have none.
    const oxDMInstanceId one = env.addInstance(env.addComponent(makeGrid(1).get()), {}, {-2, 0, -5});
    // The three instances add up to 2 + 8 + 18 = 28 triangles, and each subset of them has a sum
    // of its own, so a wrong count tells which instances went into it.
    const oxDMInstanceId two = env.addInstance(env.addComponent(makeGrid(2).get()), {}, {0, 0, -5});
    const oxDMInstanceId three = env.addInstance(env.addComponent(makeGrid(3).get()), {}, {1, 0, -5});
    ASSERT_TRUE(env.makeLODs());
    env.update();

    enum : uint32_t { None = 0, Hidden = 1, Ghosted = 2, Selected = 4 };
    struct Row {
        const char* name;
        oxDMRenderer::VisibleSpace space;
        uint32_t state;
        std::set<uint32_t> visible;
        uint64_t displayedInstances;
        uint64_t selectedInstances;
        uint64_t displayedTriangles;
        uint64_t selectedTriangles;
    };
    const uint32_t a = one.id, b = two.id, c = three.id;
    // The visible set and the counts part ways in some rows. In normal space a ghosted instance
    // stays visible but drops out of the displayed counts: 3 - 1 = 2 instances, 28 - 2 = 26
    // triangles. In the hidden and ghost spaces a selected instance counts as displayed although
    // the visible set is empty.
    const Row rows[] = {
        {"normal, plain", oxDMRenderer::NormalSpace, None, {a, b, c}, 3, 0, 28, 0},
        {"normal, hidden", oxDMRenderer::NormalSpace, Hidden, {b, c}, 2, 0, 26, 0},
        {"normal, ghosted", oxDMRenderer::NormalSpace, Ghosted, {a, b, c}, 2, 0, 26, 0},
        {"normal, selected", oxDMRenderer::NormalSpace, Selected, {a, b, c}, 3, 1, 28, 2},
        {"hidden space, plain", oxDMRenderer::HiddenSpace, None, {}, 0, 0, 0, 0},
        {"hidden space, hidden", oxDMRenderer::HiddenSpace, Hidden, {a}, 1, 0, 2, 0},
        {"hidden space, ghosted", oxDMRenderer::HiddenSpace, Ghosted, {}, 0, 0, 0, 0},
        {"hidden space, selected", oxDMRenderer::HiddenSpace, Selected, {}, 1, 1, 2, 2},
        {"ghost space, plain", oxDMRenderer::GhostSpace, None, {}, 0, 0, 0, 0},
        {"ghost space, hidden", oxDMRenderer::GhostSpace, Hidden, {}, 0, 0, 0, 0},
        {"ghost space, ghosted", oxDMRenderer::GhostSpace, Ghosted, {a}, 1, 0, 2, 0},
        {"ghost space, selected", oxDMRenderer::GhostSpace, Selected, {}, 1, 1, 2, 2},
    };
    for (const Row& row : rows) {
        env.renderer().setVisibleSpace(row.space);
        env.application().setInstanceState({stateWord(a, row.state)});
        env.placeCamera(Wm4::Vector3<float>::ZERO, true);
        frameWithStates(env);

        EXPECT_EQ(visibleIds(analyzer(env)), row.visible) << "case " << row.name;
        Statistics expected;
        expected.leafInstanceCount = 3;
        expected.triangleCount = 28;
        expected.displayedInstanceCount = row.displayedInstances;
        expected.selectedInstanceCount = row.selectedInstances;
        expected.displayedTriangleCount = row.displayedTriangles;
        expected.selectedTriangleCount = row.selectedTriangles;
        EXPECT_EQ(analyzer(env).getStatistics(), expected) << "case " << row.name;
        // Hiding is also written to the spatial as culling mode 1, whichever space is shown. The
        // next state has to bring it back to 0, which the rows after a hidden one check.
        EXPECT_EQ(env.manager().getInstanceSpatial(one)->getCullingMode(), row.state == Hidden ? 1 : 0)
            << "case " << row.name;
    }
}

TEST_F(SceneAnalyzer, TheSimplifiedViewCountsTheLighterLevels)
{
    LodEnvironment env;
    ASSERT_TRUE(env.ready);
    const oxDMComponentId grid = env.addComponent(makeGrid(3).get());
    const oxDMInstanceId simplified = env.addInstance(grid, {}, {0, 0, -5});
    const oxDMInstanceId full = env.addInstance(grid, {}, {1, 0, -5});
    ASSERT_TRUE(env.makeLODs());
    auto* lod = static_cast<ox::oxLODNode*>(env.manager().getInstanceSpatial(simplified));
    ox::oxPointer<ox::oxGeometry> lighter = makeGrid(1);
    lighter->setMetadata(lod->findMetadata(RendererMetaData::MetadataTypeId));
    lod->attachLODChild(1, lighter.get());
    env.update();
    env.application().setInstanceState({stateWord(simplified.id, 4)});
    env.renderer().setSimplificationView(1);
    frameWithStates(env);

    uint64_t leaves, shown, selected, triangles, shownTriangles, selectedTriangles;
    // The total stays 2 * 18 = 36, counted from the full grids of both instances, while the shown
    // and selected triangles are the 2 of the lighter grid.
    analyzer(env).getSceneStats(leaves, shown, selected, triangles, shownTriangles, selectedTriangles, true);
    EXPECT_EQ(leaves, 2u);
    EXPECT_EQ(shown, 1u);
    EXPECT_EQ(selected, 1u);
    EXPECT_EQ(triangles, 36u);
    EXPECT_EQ(shownTriangles, 2u);
    EXPECT_EQ(selectedTriangles, 2u);
    // Only the node with a level 1 shows something.
    EXPECT_EQ(visibleIds(analyzer(env)), std::set<uint32_t>{simplified.id});
    (void)full;
}

TEST_F(SceneAnalyzer, SelectionPassesDownInstancesAndStopsAtANodeWithoutId)
{
    LodEnvironment env;
    ASSERT_TRUE(env.ready);
    const oxDMInstanceId assembly = env.addInstance(env.addAssemblyComponent(), {});
    const oxDMComponentId grid = env.addComponent(makeGrid(1).get());
    const oxDMInstanceId direct = env.addInstance(grid, assembly, {0, 0, -5});
    const oxDMInstanceId behind = env.addInstance(grid, assembly, {1, 0, -5});
    ASSERT_TRUE(env.makeLODs());
    // The second instance hangs below a plain group without an id.
    auto* group = static_cast<ox::oxNode*>(env.manager().getInstanceSpatial(assembly));
    // The smart pointer holds a reference during the move. Without it removeChild could drop the
    // last one and delete the node before attachChild runs.
    ox::oxPointer<ox::oxSpatial> moved(env.manager().getInstanceSpatial(behind));
    group->removeChild(moved.get());
    auto* plain = new ox::oxNode;
    group->attachChild(plain);
    plain->attachChild(moved.get());
    env.update();

    // The word gives a state to the assembly alone, so a selected child can only have got its mark
    // from above.
    env.application().setInstanceState({stateWord(assembly.id, 4)});
    frameWithStates(env);
    EXPECT_TRUE(metadataOf(env, assembly)->isSelected());
    EXPECT_TRUE(metadataOf(env, direct)->isSelected());
    EXPECT_FALSE(metadataOf(env, behind)->isSelected());
    // The assembly is selected too but is not counted; the 1 is the direct leaf.
    EXPECT_EQ(analyzer(env).getStatistics().selectedInstanceCount, 1u);
}

TEST_F(SceneAnalyzer, XRayRunsWithAPerspectiveCameraAndLeavesNoMarkWhenSwitchedOff)
{
    LodEnvironment env;
    ASSERT_TRUE(env.ready);
    const oxDMComponentId grid = env.addComponent(makeGrid(1).get());
    const oxDMInstanceId nearby = env.addInstance(grid, {}, {0, 0, -5});
    const oxDMInstanceId distant = env.addInstance(grid, {}, {0, 0, -100});
    ASSERT_TRUE(env.makeLODs());
    env.update();

    // Parallel camera: no test.
    env.placeCamera(Wm4::Vector3<float>::ZERO, false);
    env.renderer().setXRayEnabled(true);
    analyzer(env).updateController(nullptr);
    EXPECT_FALSE(metadataOf(env, nearby)->isXRay());

    // Perspective: the sphere of radius far / 50 = 20 reaches the near grid only.
    env.placeCamera(Wm4::Vector3<float>::ZERO, true);
    // Marks the scene dirty so that the second call does not pass for an unchanged frame.
    env.renderer().getScene()->setDirty(4, false, false);
    analyzer(env).updateController(nullptr);
    EXPECT_TRUE(metadataOf(env, nearby)->isXRay());
    EXPECT_FALSE(metadataOf(env, distant)->isXRay());
    // A mark that moved asks the engine for a new frame.
    EXPECT_NE(env.renderer().getScene()->getDirtinessFlags() & 512, 0u);

    env.renderer().setXRayEnabled(false);
    EXPECT_FALSE(env.renderer().isXRayEnabled());
    // No frame runs in between: switching X-ray off has to clear the marks itself, or the grid
    // would stay marked until the next analysis.
    EXPECT_FALSE(metadataOf(env, nearby)->isXRay());
}

// Near ends up no closer than far / 500. With the camera inside, 40 / 500 = 0.08 replaces a
// nearest distance of 0. When both distances overflow, far is cut to the limit of 1000 and near
// becomes 1000 / 500 = 2. With 3 and 40 the bound lies below 3, so both pass unchanged.
TEST(DepthRange, FitsWhatIsVisible)
{
    const float inf = std::numeric_limits<float>::infinity();
    struct Row {
        const char* name;
        float nearest, farthest;
        float near, far;
    };
    // FLT_MAX and 0 are the start values of a search for a minimum and a maximum. Nearest above
    // farthest therefore means that nothing was found, and the result is the fixed range 0.01 to
    // 1.
    const Row rows[] = {
        {"nothing visible", FLT_MAX, 0.0f, 0.01f, 1.0f},
        {"in front", 3.0f, 40.0f, 3.0f, 40.0f},
        {"camera inside", 0.0f, 40.0f, 0.08f, 40.0f},
        {"infinite far", 3.0f, inf, 3.0f, 1000.0f},
        {"overflowed", inf, inf, 2.0f, 1000.0f},
    };
    for (const Row& row : rows) {
        float near = 0.0f, far = 0.0f;
        kyd::detail::fitDepthRange(row.nearest, row.farthest, 1000.0f, near, far);
        EXPECT_FLOAT_EQ(near, row.near) << "case " << row.name;
        EXPECT_FLOAT_EQ(far, row.far) << "case " << row.name;
    }
}

TEST_F(SceneAnalyzer, NearAndFarFollowWhatIsVisible)
{
    LodEnvironment env;
    oxDMInstanceId id;
    float radius = 0.0f;
    ASSERT_NO_FATAL_FAILURE(addSquareTenAhead(env, id, radius));

    struct Row {
        const char* name;
        Wm4::Vector3<float> eye;
        bool hidden;
        float near, far;
    };
    // The range follows the bounding sphere, not the flat square, so from 10 away it runs from 10
    // - radius to 10 + radius. With the eye at z = -8.5 the centre is 1.5 away, less than the
    // radius; the near side lies behind the camera and near becomes far / 500.
    const Row rows[] = {{"nothing visible", Wm4::Vector3<float>::ZERO, true, 0.01f, 1.0f},
                        {"in front", Wm4::Vector3<float>::ZERO, false, 10.0f - radius, 10.0f + radius},
                        // Inside the bounding sphere, 1.5 before the square.
                        {"camera inside", Wm4::Vector3<float>(0, 0, -8.5f), false, (1.5f + radius) / 500.0f,
                         1.5f + radius}};
    for (const Row& row : rows) {
        env.placeCamera(row.eye, true);
        env.application().setInstanceState({stateWord(id.id, row.hidden ? 1 : 0)});
        frameWithStates(env);
        EXPECT_NEAR(env.camera().GetDMin(), row.near, 1e-4f) << "case " << row.name;
        EXPECT_NEAR(env.camera().GetDMax(), row.far, 1e-4f) << "case " << row.name;
    }
}

// The depth range comes from this walk, so the walk must not cull by it: a
// view that saw nothing keeps far = 1, and a model loaded 10 away, or a camera
// moved back, has to be found all the same.
TEST_F(SceneAnalyzer, TheDepthRangeFollowsAModelBeyondTheLastFarPlane)
{
    LodEnvironment env;
    oxDMInstanceId id;
    float radius = 0.0f;
    ASSERT_NO_FATAL_FAILURE(addSquareTenAhead(env, id, radius));
    env.placeCamera(Wm4::Vector3<float>::ZERO, true);

    struct Row {
        const char* name;
        float eyeZ;
        bool hidden;
        float near, far;
    };
    // One camera throughout: each row starts from the range the last one left.
    const Row rows[] = {{"nothing visible", 0.0f, true, 0.01f, 1.0f},
                        {"shown beyond far 1", 0.0f, false, 10.0f - radius, 10.0f + radius},
                        {"camera moved back", 90.0f, false, 100.0f - radius, 100.0f + radius},
                        {"camera moved close", -5.0f, false, 5.0f - radius, 5.0f + radius}};
    for (const Row& row : rows) {
        // Just the location moves, so the frustum stays as the last frame set it. In the second
        // row that means far = 1 with the model 10 away, in the last row near = 100 - radius with
        // the model 5 away.
        env.camera().SetLocation(Wm4::Vector3<float>(0, 0, row.eyeZ));
        env.application().setInstanceState({stateWord(id.id, row.hidden ? 1 : 0)});
        frameWithStates(env);
        EXPECT_NEAR(env.camera().GetDMin(), row.near, 1e-3f) << "case " << row.name;
        EXPECT_NEAR(env.camera().GetDMax(), row.far, 1e-3f) << "case " << row.name;
    }
}

TEST_F(SceneAnalyzer, ObjectsUnderOnePixelDiagonalAreDroppedOnAWideView)
{
    LodEnvironment env;
    ASSERT_TRUE(env.ready);
    // 1600 x 400 pixels over a near plane of 1.6 x 0.4: square pixels of
    // 0.001, so the diagonal is 0.001 * sqrt 2 whatever the view's shape.
    env.engine().setViewport(Wm4::Vector2<int>(0, 0), Wm4::Vector2<int>(1600, 400));
    const float size = 0.01f;
    const oxDMComponentId grid = env.addComponent(makeGrid(1, size).get());
    const oxDMInstanceId kept = env.addInstance(grid, {});
    const oxDMInstanceId dropped = env.addInstance(grid, {});
    ASSERT_TRUE(env.makeLODs());
    env.update();
    // Both instances share the component, and moving them does not alter the radius, so one
    // measurement before the move serves both.
    const float radius = env.manager().getInstanceSpatial(kept)->getWorldBound().getRadius();
    ASSERT_GT(radius, 0.0f);
    const float diagonal = 0.001f * std::sqrt(2.0f);
    // Centre distance at which the projected diameter 2 r / d is the factor times the diagonal.
    for (const auto& [id, factor] : {std::pair{kept, 1.05f}, std::pair{dropped, 0.95f}}) {
        // Solves 2 r / d = factor * diagonal for d. With r as half the square's diagonal, about
        // 0.00707, the kept instance is 9.5 away and the dropped one 10.5. Both are well before
        // the far plane at 1000, so the pixel size decides.
        const float distance = 2.0f * radius / (factor * diagonal);
        const float z = std::sqrt(distance * distance - 0.5f * size * size);
        env.manager().getInstanceSpatial(id)->editLocalTransform(true).SetTranslate(
            Wm4::Vector3<float>(-size / 2, -size / 2, -z));
    }
    env.update();
    env.renderer().setVisibleSpace(oxDMRenderer::NormalSpace);
    env.camera().SetFrame(Wm4::Vector3<float>::ZERO, -Wm4::Vector3<float>::UNIT_Z, Wm4::Vector3<float>::UNIT_Y,
                          Wm4::Vector3<float>::UNIT_X);
    // A near distance of 1 makes 2 r / d the size on the near plane itself, which can be compared
    // with the pixel diagonal.
    env.camera().SetFrustum(-0.8f, 0.8f, -0.2f, 0.2f, 1.0f, 1000.0f);
    frameWithStates(env);
    EXPECT_EQ(visibleIds(analyzer(env)), std::set<uint32_t>{kept.id});
}

TEST_F(SceneAnalyzer, AnUnchangedFrameKeepsTheLastAnalysis)
{
    LodEnvironment env;
    ASSERT_TRUE(env.ready);
    env.addInstance(env.addComponent(makeGrid(1).get()), {}, {0, 0, -5});
    ASSERT_TRUE(env.makeLODs());
    env.update();
    ox::oxScene* scene = env.renderer().getScene();
    kydSceneGraphAnalyzer& subject = analyzer(env);

    // The forced first frame, then one more as the need ends.
    subject.updateController(nullptr);
    scene->Clean_Flags();
    subject.updateController(nullptr);
    ASSERT_EQ(subject.getVisibleSet().size(), 1u);

    struct Row {
        const char* name;
        std::function<void()> cause;
        bool recomputed;
    };
    const Row rows[] = {
        {"nothing", [] {}, false},
        {"dirty camera", [&] { scene->setDirty(0x10, false, false); }, true},
        {"forced", [&] { subject.clearController(); }, true},
        {"statistics level 3",
         [&] { env.engine().getStatCollector()->setInfoLevel(ox::oxStatisticsCollector::FULL); }, true},
    };
    for (const Row& row : rows) {
        scene->Clean_Flags();
        // Two quiet frames end any need left by the row before.
        subject.updateController(nullptr);
        subject.updateController(nullptr);
        // A single null entry marks the old result. A skipped frame leaves it in place, while an
        // analysis replaces it with the one real spatial, so the set itself tells whether the
        // frame was computed.
        subject.editVisibleSet().assign(1, nullptr);
        row.cause();
        subject.updateController(nullptr);
        const bool recomputed = subject.getVisibleSet().size() != 1 || subject.getVisibleSet()[0] != nullptr;
        EXPECT_EQ(recomputed, row.recomputed) << "case " << row.name;
        // The level is a lasting setting that Clean_Flags is not used for, so it is put back here
        // before another row runs.
        env.engine().getStatCollector()->setInfoLevel(ox::oxStatisticsCollector::NONE);
    }
    EXPECT_EQ(subject.getStats(), "Visible set size : 1");
}

// What a group's box shows against a side plane holds for everything below
// it: groups wholly inside, wholly outside (two levels up) and across the
// right plane, whose leaves fall on both sides of it.
TEST_F(SceneAnalyzer, LeavesAreCulledByTheSidePlanesBelowGroupsOnEitherSide)
{
    LodEnvironment env;
    ASSERT_TRUE(env.ready);
    // At z = -10 the view spans x from -4 to 4 and y from -3 to 3.
    const oxDMComponentId grid = env.addComponent(makeGrid(1, 0.2f).get());
    const oxDMComponentId group = env.addAssemblyComponent();
    const oxDMInstanceId inside = env.addInstance(group, {}, {-1, 0, -10});
    const oxDMInstanceId across = env.addInstance(group, {}, {3.5f, 2.0f, -10});
    const oxDMInstanceId outside = env.addInstance(group, {}, {-20, 0, -10});
    // Sits at x = -20 + 1 = -19, one level below the group that is outside, so its leaf checks
    // that the result is handed on through a nested group.
    const oxDMInstanceId outsideInner = env.addInstance(group, outside, {1, 0, 0});
    const std::set<uint32_t> expected = {
        env.addInstance(grid, inside, {0, 0, 0}).id,
        env.addInstance(grid, inside, {0.5f, 0.5f, 0}).id,
        env.addInstance(grid, across, {0, 0, 0}).id,
    };
    // Lands at x = 3.5 + 1 = 4.5, and the next one at y = 2 + 1.2 = 3.2. Their group crosses both
    // planes, so its leaves have to be tested one by one.
    env.addInstance(grid, across, {1, 0, 0});     // right of x = 4
    env.addInstance(grid, across, {0, 1.2f, 0});  // above y = 3
    env.addInstance(grid, outside, {0, 0, 0});
    env.addInstance(grid, outsideInner, {0, 0, 0});
    ASSERT_TRUE(env.makeLODs());
    env.update();

    frameWithStates(env);
    EXPECT_EQ(visibleIds(analyzer(env)), expected);
    // Culled leaves still count: 2 inside, 3 across, 1 outside and 1 in the nested group.
    EXPECT_EQ(analyzer(env).getStatistics().leafInstanceCount, 7u);
}

// An assembly wide and deep enough to spread over every pool thread, with
// some instances hidden, ghosted and selected.
TEST_F(SceneAnalyzer, OneOrEightPoolThreadsGiveTheSameAnalysis)
{
    LodEnvironment env;
    ASSERT_TRUE(env.ready);
    const oxDMComponentId grid = env.addComponent(makeGrid(2, 0.5f).get());
    const oxDMComponentId group = env.addAssemblyComponent();
    std::vector<uint64_t> states(64, 0);
    for (int i = 0; i < 12; ++i) {
        const oxDMInstanceId assembly = env.addInstance(group, {}, {float(i % 4) - 2.0f, float(i / 4) - 1.5f, -8});
        for (int j = 0; j < 16; ++j) {
            const oxDMInstanceId leaf = env.addInstance(grid, assembly, {0.1f * float(j % 4), 0.1f * float(j / 4), 0});
            // The first match decides, so a leaf has one state: id 35 divides by 7 and by 5 and is
            // hidden, 15 is ghosted, 9 is selected and 8 has none.
            const uint32_t state = (leaf.id % 7 == 0) ? 1 : (leaf.id % 5 == 0) ? 2 : (leaf.id % 3 == 0) ? 4 : 0;
            // Id 35 goes into word 2 at place 3, which is bit 12. The or keeps the states already
            // stored in the same word.
            states[leaf.id / 16] |= stateWord(leaf.id % 16, state);
        }
    }
    ASSERT_TRUE(env.makeLODs());
    env.update();
    env.renderer().setXRayEnabled(true);

    // Holds copies, because the second run overwrites the analyzer's results. The multiset ignores
    // the order in which threads deliver spatials but still shows one that was lost or delivered
    // twice.
    struct Outcome {
        std::multiset<const ox::oxSpatial*> visible;
        Statistics statistics;
        float dMin;
        float dMax;
    };
    // Recreates the pool with the given number of threads and runs two frames. The first has no
    // states, so that the marks of the run before do not carry over; the second applies the states
    // with the camera placed again.
    auto analyse = [&](unsigned threads) {
        ox::concurrent::DestroyConcurrentPool();
        ox::concurrent::CreateConcurrentPool(threads);
        env.application().setInstanceState({});
        frameWithStates(env);
        env.application().setInstanceState(states);
        env.placeCamera(Wm4::Vector3<float>::ZERO, true);
        env.renderer().getScene()->setDirty(0x10, false, false);
        frameWithStates(env);
        const auto& visible = analyzer(env).getVisibleSet();
        return Outcome{{visible.begin(), visible.end()}, analyzer(env).getStatistics(), env.camera().GetDMin(),
                       env.camera().GetDMax()};
    };
    const Outcome one = analyse(1);
    const Outcome eight = analyse(8);
    // The pool is shared by the process, so it goes back to the ideal thread count for the tests
    // that follow.
    ox::concurrent::DestroyConcurrentPool();
    ox::concurrent::CreateConcurrentPool(unsigned(ox::oxSystemUtils::GetIdealThreadCount()));

    EXPECT_EQ(one.visible, eight.visible);
    EXPECT_EQ(one.statistics, eight.statistics);
    // Compared exactly, without a tolerance: the depth range must not depend on how the work was
    // split among threads.
    EXPECT_EQ(one.dMin, eight.dMin);
    EXPECT_EQ(one.dMax, eight.dMax);
    EXPECT_EQ(one.statistics.leafInstanceCount, 192u);
    // These limits keep the comparison from passing on two empty or two unfiltered results.
    EXPECT_GT(one.statistics.selectedInstanceCount, 0u);
    EXPECT_LT(one.visible.size(), 192u);
    EXPECT_GT(one.visible.size(), 100u);
}

} // namespace
} // namespace kyd::test
