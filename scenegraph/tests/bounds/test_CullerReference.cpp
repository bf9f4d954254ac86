/*
 * Compares the culler's visible set, entry by entry and in order, with the one a reference walk
 * collects while a camera circles a seeded scene. One test scatters hidden, shown and ignored
 * spatials; the other adds level-of-detail nodes driven by a policy. Within a frame the camera is
 * placed first, then given to the culler, then the set is computed, and the reference is last
 * because it takes the same culler. Both tests also make a check that does not rest on the
 * reference, and end with a count that stops empty sets from passing.
 */
#include "scenegraph/bounds/oxCuller.h"
#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/core/oxSceneGraph.h"
#include "scenegraph/nodes/oxLODNode.h"
#include "scenegraph/nodes/oxLODPolicy.h"
#include "scenegraph/testsupport/oxTestSpatialScenes.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

using CrVec3 = Wm4::Vector3<float>;

// Climbs from the spatial itself to the root, because one hidden or ignored ancestor removes
// everything below it. A null spatial gives false.
bool crHiddenPath(const ox::oxSpatial* spatial)
{
    for (; spatial; spatial = spatial->getParent())
        if (spatial->isIgnored() || spatial->getCullingMode() == ox::oxSpatial::CULLING_HIDDEN)
            return true;
    return false;
}

// Picks for each level-of-detail node the level the test set for it this
// frame: -1 for none, and a level may name an empty slot.
class CrLevelPolicy : public ox::oxLODPolicy {
public:
    // A node without an entry and a negative level both select nothing. The end test must come
    // first, since the iterator may not be read there. A level naming an empty slot returns what
    // getChild gives for it.
    ox::oxSpatial* selectItem(ox::oxLODNode* node, const ox::oxCamera*) const override
    {
        auto it = levels.find(node);
        return it == levels.end() || it->second < 0 ? nullptr : node->getChild(it->second);
    }
    std::map<const ox::oxLODNode*, int> levels;
};

// Builds a frame of unit vectors: d towards the origin, r = d x Y, and up = r x d, which needs no
// normalizing because r and d are perpendicular units. For eye (50, 8, 0), d is about (-0.987,
// -0.158, 0), r is (0, 0, -1) and up is (-0.158, 0.987, 0). The eye must not lie on the Y axis,
// where the cross product has no length.
void crLookAtOrigin(ox::oxCamera& camera, const CrVec3& eye)
{
    CrVec3 d = -eye;
    d.Normalize();
    CrVec3 r = d.Cross(CrVec3::UNIT_Y);
    r.Normalize();
    camera.SetFrame(eye, d, r.Cross(d), r);
}

} // namespace

class CullerReferenceTest : public ::testing::Test {
protected:
    void SetUp() override { ox::initializeOxSceneGraph(); }
    void TearDown() override { ox::terminateOxSceneGraph(); }
};

TEST_F(CullerReferenceTest, VisibleSetMatchesANodeByNodeReferenceAlongACameraPath)
{
    ox::test::oxTestAssembly scene = ox::test::makeAssembly(1403, 4, 5, 8, 40.0f);
    std::mt19937 rng(5);
    // Values 0, 1 and 2 out of twenty set a mark, so about 15 percent of the spatials are changed.
    // The fixed seed repeats the same marks in every run.
    std::uniform_int_distribution<int> pick(0, 19);
    // A few groups and leaves hidden, shown or forced out.
    auto mark = [&](ox::oxSpatial* s) {
        const int r = pick(rng);
        if (r == 0)
            s->setCullingMode(ox::oxSpatial::CULLING_HIDDEN);
        else if (r == 1)
            s->setCullingMode(ox::oxSpatial::CULLING_SHOWN);
        else if (r == 2)
            s->forceIgnore(true, false, false);
    };
    for (size_t i = 1; i < scene.groups.size(); ++i)
        mark(scene.groups[i]);
    for (ox::oxGeometry* g : scene.geometries)
        mark(g);

    ox::oxPointer<ox::oxCamera> camera = new ox::oxCamera;
    ox::oxCuller culler;
    int seen = 0;
    for (int frame = 0; frame < 24; ++frame) {
        // 24 steps of 0.26 radians end at 5.98, just short of a full circle.
        const float a = 0.26f * float(frame);
        const CrVec3 eye(60.0f * std::cos(a), 10.0f, 60.0f * std::sin(a));
        CrVec3 d = -eye;
        d.Normalize();
        CrVec3 r = d.Cross(CrVec3::UNIT_Y);
        r.Normalize();
        const CrVec3 u = r.Cross(d);
        camera->SetFrame(eye, d, u, r);
        // Frames 3, 7, 11 and so on use the orthographic projection, six of the 24.
        camera->setPerspective(frame % 4 != 3);
        camera->SetFrustum(-0.4f, 0.4f, -0.3f, 0.3f, 1.0f, 70.0f);
        // Must follow the camera edits above, or the culler would test this frame against the
        // planes of the previous one.
        culler.SetCamera(camera.get());
        culler.ComputeVisibleSet(scene.root.get(), nullptr, false);
        std::vector<ox::oxRenderableSpatial*> want;
        ox::test::collectCullingReference(scene.root.get(), culler, false, nullptr, want);
        const std::vector<ox::oxRenderableSpatial*>& got = culler.GetVisibleSet();
        ASSERT_EQ(got.size(), want.size()) << "frame " << frame;
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_EQ(static_cast<const ox::oxSpatial*>(got[i]), want[i]) << "frame " << frame;
        // No geometry whose own bound meets the frustum is missing.
        std::set<const ox::oxSpatial*> gotSet(got.begin(), got.end());
        // The check runs one way: the set may also hold geometry outside the frustum, for example
        // below a shown group.
        for (ox::oxGeometry* g : scene.geometries)
            if (!crHiddenPath(g) && culler.isVisibleNoHierachy(g->getWorldBound())) {
                EXPECT_TRUE(gotSet.count(g)) << "frame " << frame;
            }
        seen += int(got.size());
    }
    // Asks for more than one collected entry per frame on average.
    EXPECT_GT(seen, 24);
}

TEST_F(CullerReferenceTest, LevelOfDetailNodesWalkOnlyThePolicysLevel)
{
    // Level-of-detail nodes spread over an assembly, each with a single
    // geometry at level 0, a group of three at level 1, nothing at level 2 and
    // a geometry at level 3; some nested in the level 1 group of another.
    ox::test::oxTestAssembly scene = ox::test::makeAssembly(1405, 3, 4, 8, 30.0f);
    std::mt19937 rng(17);
    std::uniform_real_distribution<float> near(-6.0f, 6.0f);
    std::uniform_int_distribution<size_t> group(0, scene.groups.size() - 1);
    std::vector<ox::oxLODNode*> lods;
    std::vector<std::vector<const ox::oxSpatial*>> levelLeaves;
    // Notes the raw pointer and returns an owning one, which keeps the geometry alive until a
    // parent holds it. The order of calls fixes the index: 0 is level 0, 1 to 3 are level 1, and 4
    // is level 3. The loop at the end relies on this.
    auto leaf = [&](std::vector<const ox::oxSpatial*>& leaves) {
        ox::oxPointer<ox::oxGeometry> g = ox::test::makeTriangleSoup(rng, 6, 1.5f);
        g->editLocalTransform(true).SetTranslate(CrVec3(near(rng), near(rng), near(rng)));
        leaves.push_back(g.get());
        return g;
    };
    for (int k = 0; k < 40; ++k) {
        ox::oxPointer<ox::oxLODNode> lod = new ox::oxLODNode();
        std::vector<const ox::oxSpatial*> leaves;
        lod->attachLODChild(0, leaf(leaves).get());
        ox::oxPointer<ox::oxNode> middle = new ox::oxNode();
        for (int i = 0; i < 3; ++i)
            middle->attachChild(leaf(leaves).get());
        lod->attachLODChild(1, middle.get());
        // Attaching at 3 leaves slot 2 empty, so a policy that picks level 2 has nothing to walk.
        lod->attachLODChild(3, leaf(leaves).get());
        lod->editLocalTransform(true).SetTranslate(CrVec3(near(rng), near(rng), near(rng)) * 3.0f);
        // Nodes 4, 9, 14 and so on go into the level 1 group of the node before them, eight of the
        // 40. That node is never nested itself, so nesting stays one deep.
        if (k % 5 == 4)
            static_cast<ox::oxNode*>(lods[size_t(k - 1)]->getChild(1))->attachChild(lod.get());
        else
            scene.groups[group(rng)]->attachChild(lod.get());
        lods.push_back(lod.get());
        levelLeaves.push_back(leaves);
    }
    scene.root->UpdateGS(true);

    ox::oxPointer<ox::oxCamera> camera = new ox::oxCamera;
    ox::oxCuller culler;
    CrLevelPolicy policy;
    std::uniform_int_distribution<int> level(-1, 3);
    int fromLevels = 0;
    for (int frame = 0; frame < 16; ++frame) {
        const float a = 0.4f * float(frame);
        crLookAtOrigin(*camera, CrVec3(50.0f * std::cos(a), 8.0f, 50.0f * std::sin(a)));
        camera->SetFrustum(-0.5f, 0.5f, -0.4f, 0.4f, 1.0f, 90.0f);
        for (ox::oxLODNode* lod : lods)
            policy.levels[lod] = level(rng);
        // Every fourth frame without a policy: no level of any node is walked.
        ox::oxLODPolicy* used = frame % 4 == 3 ? nullptr : &policy;
        culler.SetCamera(camera.get());
        culler.ComputeVisibleSet(scene.root.get(), used, false);
        // The policy is held just for the length of the call; afterwards the culler no longer
        // points to it.
        EXPECT_EQ(culler.getLODPolicy(), nullptr);
        std::vector<ox::oxRenderableSpatial*> want;
        ox::test::collectCullingReference(scene.root.get(), culler, false, used, want);
        const std::vector<ox::oxRenderableSpatial*>& got = culler.GetVisibleSet();
        ASSERT_EQ(got.size(), want.size()) << "frame " << frame;
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_EQ(static_cast<const ox::oxSpatial*>(got[i]), want[i]) << "frame " << frame;
        // A leaf of a level the policy did not pick is never collected.
        std::set<const ox::oxSpatial*> gotSet(got.begin(), got.end());
        for (size_t k = 0; k < lods.size(); ++k) {
            // Without a policy the choice is -1, which equals no leaf level, so one collected leaf
            // is enough to fail the frame.
            const int chosen = used ? policy.levels[lods[k]] : -1;
            const std::vector<const ox::oxSpatial*>& leaves = levelLeaves[k];
            for (size_t i = 0; i < leaves.size(); ++i) {
                const int leafLevel = i == 0 ? 0 : (i < 4 ? 1 : 3);
                // A leaf of the chosen level may be missing, because it can still be culled or sit
                // under an outer node showing another level. What is tested is that a collected
                // leaf has the right level.
                if (gotSet.count(leaves[i])) {
                    EXPECT_EQ(leafLevel, chosen) << "frame " << frame << " node " << k;
                    ++fromLevels;
                }
            }
        }
    }
    EXPECT_GT(fromLevels, 20);
}
