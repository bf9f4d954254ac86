/*
 * Tests the culler's recorded walk, which takes over from visiting nodes once the scene has stood
 * still for a number of calls. The first test lets a record form, applies one change and requires
 * the next set to differ from the old one and to match a reference walk. The second moves the
 * camera and switches the policy level while the scene rests, and requires the record to go on
 * answering. Both use one scene holder that owns the graph, the camera, the policy and the culler,
 * and ask usedRecordedWalk which way the last call went.
 */
#include "scenegraph/bounds/oxCuller.h"
#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/core/oxSceneGraph.h"
#include "scenegraph/nodes/oxLODNode.h"
#include "scenegraph/nodes/oxLODPolicy.h"
#include "scenegraph/testsupport/oxTestSpatialScenes.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using RecVec3 = Wm4::Vector3<float>;

// Gives the same level for every node. The level is a plain field, so changing it sends no signal
// to the culler.
class RecLevelPolicy : public ox::oxLODPolicy {
public:
    ox::oxSpatial* selectItem(ox::oxLODNode* node, const ox::oxCamera*) const override { return node->getChild(level); }
    int level = 0;
};

// An assembly seen from outside, so that part of it is culled, with one
// level-of-detail node of two levels among its groups.
struct RecScene {
    ox::test::oxTestAssembly assembly = ox::test::makeAssembly(1417, 4, 4, 6, 30.0f);
    ox::oxPointer<ox::oxLODNode> lod = new ox::oxLODNode();
    ox::oxPointer<ox::oxCamera> camera = new ox::oxCamera;
    RecLevelPolicy policy;
    ox::oxCuller culler;
    // Spatials taken out, kept alive so that no new one takes their address.
    std::vector<ox::oxPointer<ox::oxSpatial>> kept;

    // The order counts: the graph is updated once its last child is attached, so world bounds are
    // valid, and the culler gets the camera after its frame and frustum are set.
    RecScene()
    {
        std::mt19937 rng(3);
        for (int level = 0; level < 2; ++level) {
            ox::oxPointer<ox::oxGeometry> g = ox::test::makeTriangleSoup(rng, 4, 1.0f);
            g->editLocalTransform(true).SetTranslate(RecVec3(float(level) * 3.0f, 0.0f, 0.0f));
            lod->attachLODChild(level, g.get());
        }
        // Always walked, so that its level shows in every frame.
        lod->setCullingMode(ox::oxSpatial::CULLING_SHOWN);
        assembly.groups[1]->attachChild(lod.get());
        assembly.root->UpdateGS(true);
        const RecVec3 eye(45.0f, 6.0f, 10.0f);
        RecVec3 d = -eye;
        d.Normalize();
        RecVec3 r = d.Cross(RecVec3::UNIT_Y);
        r.Normalize();
        camera->SetFrame(eye, d, r.Cross(d), r);
        camera->SetFrustum(-0.35f, 0.35f, -0.3f, 0.3f, 1.0f, 80.0f);
        culler.SetCamera(camera.get());
    }

    // Returns a copy, so that a set kept by a test survives the next ComputeVisibleSet.
    std::vector<ox::oxRenderableSpatial*> cull()
    {
        culler.ComputeVisibleSet(assembly.root.get(), &policy, false);
        return culler.GetVisibleSet();
    }
    // Walks the graph as it is now but with the planes already in the culler, so it gives the
    // right answer for a changed scene as long as the camera has not moved since SetCamera.
    std::vector<ox::oxRenderableSpatial*> reference() const
    {
        std::vector<ox::oxRenderableSpatial*> out;
        ox::test::collectCullingReference(assembly.root.get(), culler, false, &policy, out);
        return out;
    }
    // Returns the first geometry in list order whose own bound passes or fails the frustum test,
    // or null if there is none. Culling modes are not looked at. The changes below use the result
    // directly, so the scene must have a visible geometry.
    ox::oxGeometry* visibleGeometry(bool visible) const
    {
        for (ox::oxGeometry* g : assembly.geometries)
            if (culler.isVisibleNoHierachy(g->getWorldBound()) == visible)
                return g;
        return nullptr;
    }
};

// One edit for a fresh scene; the name appears in the trace when a check fails.
struct RecChange {
    std::string name;
    std::function<void(RecScene&)> apply;
};

} // namespace

class CullingRecordTest : public ::testing::Test {
protected:
    void SetUp() override { ox::initializeOxSceneGraph(); }
    void TearDown() override { ox::terminateOxSceneGraph(); }
};

// Each kind of change a recorded walk depends on, made after the record
// stands: the next frame must already see it.
TEST_F(CullingRecordTest, NoChangeSurvivesInARecordedWalk)
{
    // A height of 5000 is far beyond the frustum's depth of 80. The update from the root is what
    // carries the local move into the world bounds the culler reads.
    auto far = [](RecScene& s, ox::oxSpatial* spatial) {
        spatial->editLocalTransform(true).SetTranslate(RecVec3(0.0f, 5000.0f, 0.0f));
        s.assembly.root->UpdateGS(true);
    };
    // The same seed gives the same triangles on each call, but a new object, and the visible sets
    // are compared by pointer.
    auto fresh = [] {
        std::mt19937 rng(11);
        return ox::test::makeTriangleSoup(rng, 4, 1.0f);
    };
    // Moves and attachments are followed by an update of the graph; edits of a bound, a mode, the
    // ignore flag or the policy, and plain removals, are not. The culler therefore has to notice
    // the latter without help from UpdateGS.
    const std::vector<RecChange> changes = {
        {"moved out of the frustum", [&](RecScene& s) { far(s, s.visibleGeometry(true)); }},
        {"group moved out", [&](RecScene& s) { far(s, s.visibleGeometry(true)->editParent()); }},
        {"bound edited in place",
         [](RecScene& s) { s.visibleGeometry(true)->editWorldBound().setCenter(RecVec3(0.0f, -9000.0f, 0.0f)); }},
        {"hidden", [](RecScene& s) { s.visibleGeometry(true)->setCullingMode(ox::oxSpatial::CULLING_HIDDEN); }},
        {"group hidden",
         [](RecScene& s) { s.visibleGeometry(true)->editParent()->setCullingMode(ox::oxSpatial::CULLING_HIDDEN); }},
        {"shown", [](RecScene& s) { s.assembly.root->setCullingMode(ox::oxSpatial::CULLING_SHOWN); }},
        {"forced out", [](RecScene& s) { s.visibleGeometry(true)->forceIgnore(true, false, false); }},
        {"attached",
         [&](RecScene& s) {
             ox::oxPointer<ox::oxGeometry> g = fresh();
             static_cast<ox::oxNode*>(s.visibleGeometry(true)->editParent())->attachChild(g.get());
             s.assembly.root->UpdateGS(true);
         }},
        {"removed",
         [](RecScene& s) {
             ox::oxGeometry* g = s.visibleGeometry(true);
             static_cast<ox::oxNode*>(g->editParent())->removeChild(g);
         }},
        {"slot replaced",
         [&](RecScene& s) {
             ox::oxGeometry* g = s.visibleGeometry(true);
             auto* parent = static_cast<ox::oxNode*>(g->editParent());
             ox::oxPointer<ox::oxGeometry> other = fresh();
             // setChild hands back the child it displaced. If that were freed, a later geometry
             // could get its address and pass for the old entry when the sets are compared.
             s.kept.push_back(parent->setChild(parent->getChildIndex(g), other.get()));
             s.assembly.root->UpdateGS(true);
         }},
        {"slots shrunk",
         [](RecScene& s) {
             auto* parent = static_cast<ox::oxNode*>(s.visibleGeometry(true)->editParent());
             parent->setNbChildren(0);
         }},
        {"reparented",
         [&](RecScene& s) {
             // The new parent is moved away while still empty. The owning pointer to the geometry
             // matters, because between removeChild and attachChild no parent holds it. The last
             // update gives it the distant world bound.
             ox::oxPointer<ox::oxNode> away = new ox::oxNode();
             s.assembly.root->attachChild(away.get());
             far(s, away.get());
             ox::oxPointer<ox::oxGeometry> g = s.visibleGeometry(true);
             static_cast<ox::oxNode*>(g->editParent())->removeChild(g.get());
             away->attachChild(g.get());
             s.assembly.root->UpdateGS(true);
         }},
        {"level switched", [](RecScene& s) { s.policy.level = 1; }},
        {"level replaced",
         [&](RecScene& s) {
             // The policy still picks level 0, so the replaced child is the one that was being
             // collected.
             s.kept.push_back(s.lod->removeLODChild(0));
             ox::oxPointer<ox::oxGeometry> g = fresh();
             s.lod->attachLODChild(0, g.get());
             s.assembly.root->UpdateGS(true);
         }},
    };
    for (const RecChange& change : changes) {
        SCOPED_TRACE(change.name);
        // A new scene for each change keeps the edits from adding up and starts the still-frame
        // count afresh.
        RecScene scene;
        const std::vector<ox::oxRenderableSpatial*> before = scene.cull();
        for (int frame = 0; frame < ox::oxCuller::kStillFramesBeforeRecording; ++frame) {
            // The flag describes the call before this one. If the constant were 2, calls one and
            // two would visit nodes and the third would be the first answered from the record,
            // which the assertion after the loop confirms.
            EXPECT_FALSE(scene.culler.usedRecordedWalk());
            EXPECT_EQ(scene.cull(), before);
        }
        ASSERT_TRUE(scene.culler.usedRecordedWalk());
        ASSERT_EQ(scene.cull(), before);
        ASSERT_TRUE(scene.culler.usedRecordedWalk());
        change.apply(scene);
        const std::vector<ox::oxRenderableSpatial*> after = scene.cull();
        // Guards the test itself: a change without effect would let a stale record pass the
        // comparison with the reference.
        EXPECT_NE(after, before) << "the change must show in the visible set";
        EXPECT_EQ(after, scene.reference());
        // Recorded again once the scene stands still.
        for (int frame = 0; frame < ox::oxCuller::kStillFramesBeforeRecording; ++frame)
            EXPECT_EQ(scene.cull(), after);
        EXPECT_TRUE(scene.culler.usedRecordedWalk());
        EXPECT_EQ(scene.cull(), after);
    }
}

// A camera path over a scene that stands still: the recorded walk answers
// every frame, and answers what the node walk of a derived culler does.
TEST_F(CullingRecordTest, RecordedWalkEqualsTheNodeWalkAlongACameraPath)
{
    // Adds nothing, yet being a derived type is enough to keep the culler on the node walk, as the
    // check on usedRecordedWalk below confirms. That makes it a second opinion beside the
    // reference.
    class NodeWalkCuller : public ox::oxCuller {};
    RecScene scene;
    // These modes are set before the first call, so they belong to the resting scene and do not
    // restart the count.
    scene.assembly.groups[2]->setCullingMode(ox::oxSpatial::CULLING_SHOWN);
    scene.assembly.groups[5]->setCullingMode(ox::oxSpatial::CULLING_HIDDEN);
    scene.assembly.geometries[7]->forceIgnore(true, false, false);
    NodeWalkCuller walker;
    int replayed = 0;
    for (int frame = 0; frame < 20; ++frame) {
        const float a = 0.33f * float(frame);
        const RecVec3 eye(45.0f * std::cos(a), 5.0f, 45.0f * std::sin(a));
        RecVec3 d = -eye;
        d.Normalize();
        RecVec3 r = d.Cross(RecVec3::UNIT_Y);
        r.Normalize();
        scene.camera->SetFrame(eye, d, r.Cross(d), r);
        scene.camera->setPerspective(frame % 5 != 4);
        scene.culler.SetCamera(scene.camera.get());
        walker.SetCamera(scene.camera.get());
        // The level alternates from frame to frame, so a replay must ask the policy again instead
        // of keeping the child it chose earlier.
        scene.policy.level = frame % 2;
        const std::vector<ox::oxRenderableSpatial*> got = scene.cull();
        replayed += scene.culler.usedRecordedWalk() ? 1 : 0;
        walker.ComputeVisibleSet(scene.assembly.root.get(), &scene.policy, false);
        EXPECT_FALSE(walker.usedRecordedWalk());
        EXPECT_EQ(got, walker.GetVisibleSet()) << "frame " << frame;
        EXPECT_EQ(got, scene.reference()) << "frame " << frame;
        // After a call the full plane state is back, whichever way the set was found.
        EXPECT_EQ(scene.culler.GetPlaneState(), 0xFFFFFFFFu);
    }
    // Just the opening frames visit nodes; neither the moving camera nor the changing level throws
    // the record away.
    EXPECT_EQ(replayed, 20 - ox::oxCuller::kStillFramesBeforeRecording);
}
