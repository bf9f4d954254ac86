/*
 * Exercises a node that shows one of its children, picked by how far the camera is from the node's
 * world bound centre in relation to the far distance. computeVisibleLOD asks a policy for the
 * child, hands it back through its last argument and keeps it as the current child; a changed
 * choice marks the chosen subtree and the ancestors. Other tests cover the culler passing a policy
 * down, children kept in fixed level slots, the builder that puts such a node where a mesh was,
 * and stream records of several versions. LodRig supplies the node, the levels and a camera for
 * the selection tests.
 */
#include "scenegraph/bounds/oxCuller.h"
#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/geometry/oxTriMesh.h"
#include "scenegraph/nodes/oxLODBuilder.h"
#include "scenegraph/nodes/oxLODNode.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/testsupport/oxTestMeshes.h"
#include "scenegraph/testsupport/oxTestObjects.h"
#include "scenegraph/testsupport/oxTestRecordWriter.h"
#include "scenegraph/testsupport/oxTestSceneObjects.h"

#include <gtest/gtest.h>

#include <limits>

using namespace ox;
using namespace ox::test;
using Wm4::Vector3;

namespace {

// Three children under a level-of-detail node whose bound centre sits at
// the origin; the camera looks from +Z with a far distance of 300.
struct LodRig {
    oxPointer<oxNode> root = new oxNode;
    // A raw pointer, because root owns this node once the constructor has attached it. It stays
    // valid as long as root does.
    oxLODNode* lod = new oxLODNode;
    // Held by smart pointers as well as by the parent, so tests can compare addresses and read
    // flags whatever happens to the slots.
    oxPointer<oxNode> levels[3] = {new oxNode, new oxNode, new oxNode};
    oxCamera camera;

    LodRig()
    {
        root->attachChild(lod);
        for (int i = 0; i < 3; ++i)
            lod->attachLODChild(i, levels[i].get());
        camera.SetFrustum(60.0f, 1.0f, 1.0f, 300.0f);
        // The centre is written directly because plain nodes have no geometry to compute a bound
        // from, and the selection needs a defined centre to measure to.
        lod->editWorldBound().setCenter(Vector3<float>(0.0f, 0.0f, 0.0f));
    }
    void cameraAt(float distance)
    {
        // The camera sits on the Z axis and looks back at the origin, so its distance to the bound
        // centre is exactly the argument.
        camera.SetFrame(Vector3<float>(0.0f, 0.0f, distance), Vector3<float>(0.0f, 0.0f, -1.0f),
                        Vector3<float>(0.0f, 1.0f, 0.0f), Vector3<float>(1.0f, 0.0f, 0.0f));
    }
    void cleanAll()
    {
        // Dirtiness is cleared from the root alone, and the tests rely on that reaching the
        // levels. The update flags are a separate set and are cleared node by node.
        root->Clean_Flags();
        root->clearUpdateFlags(~0u);
        lod->clearUpdateFlags(~0u);
        for (auto& level : levels)
            level->clearUpdateFlags(~0u);
    }
};

oxPointer<oxTriMesh> lodTestMesh()
{
    // The temporary buffers last until the end of this statement, so the mesh must take its own
    // references to them while it is constructed.
    return new oxTriMesh(makeTestVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, oxTestMeshLayout{}).get(),
                         makeTestIndices({0, 1, 2}).get(), false, 0);
}

// Puts the mesh itself in level 0 and a plain node in level 1.
class TwoLevels : public oxLODBuilder::SimplifyFunctor {
public:
    void operator()(oxLODNode* node, oxTriMesh* mesh) const override
    {
        ++calls;
        // attachLODChild refuses a child that still has a parent, so the builder has to detach the
        // mesh before it calls the functor.
        node->attachLODChild(0, mesh);
        node->attachLODChild(1, new oxNode);
    }
    // Mutable because the call operator is const, yet the tests need to count the calls.
    mutable int calls = 0;
};

} // namespace

TEST(LODNodeSelection, ChildFollowsDistanceOverFarDistance)
{
    struct Case {
        const char* name;
        float distance;
        int child;
    };
    // The ratio times the number of children gives the index: 150 / 300 * 3 = 1.5 picks child 1.
    // At 300 the result is 3, one past the end, and at 1000 it is 10; both end up at the last
    // child, 2.
    const Case cases[] = {
        {"near third", 50.0f, 0},
        {"middle third", 150.0f, 1},
        {"far third", 250.0f, 2},
        {"at the far distance", 300.0f, 2},
        {"beyond the far distance", 1000.0f, 2},
        {"on the node", 0.0f, 0},
    };
    for (const Case& row : cases) {
        // A fresh rig for each row, so no earlier choice is remembered when the next distance is
        // tried.
        LodRig rig;
        rig.cameraAt(row.distance);
        oxSpatial* chosen = nullptr;
        rig.lod->computeVisibleLOD(&rig.camera, oxLODNode::GetBasePolicy(), chosen);
        EXPECT_EQ(chosen, rig.levels[row.child].get()) << "case " << row.name;
        EXPECT_EQ(rig.lod->getCurrentChild(), chosen) << "case " << row.name;
    }
}

TEST(LODNodeSelection, NoChildZeroFarDistanceOrNoPolicyShowNothing)
{
    oxPointer<oxLODNode> empty = new oxLODNode;
    oxCamera camera;
    camera.SetFrustum(60.0f, 1.0f, 1.0f, 300.0f);
    // Starts as a non-null address that is never dereferenced. A call that left the argument
    // untouched would therefore fail the null check.
    oxSpatial* chosen = reinterpret_cast<oxSpatial*>(&camera);
    empty->computeVisibleLOD(&camera, oxLODNode::GetBasePolicy(), chosen);
    EXPECT_EQ(chosen, nullptr);
    EXPECT_EQ(empty->getCurrentChild(), nullptr);

    LodRig rig;
    rig.cameraAt(50.0f);
    // The zero entry is the far distance. With the camera 50 away the ratio is 50 / 0, which is
    // infinite in floating point and cannot be turned into an index.
    float zeroFar[6] = {1.0f, 0.0f, -1.0f, 1.0f, -1.0f, 1.0f};
    rig.camera.SetFrustum(zeroFar);
    rig.lod->computeVisibleLOD(&rig.camera, oxLODNode::GetBasePolicy(), chosen);
    EXPECT_EQ(chosen, nullptr) << "a far distance of 0 gives no representable level";

    rig.camera.SetFrustum(60.0f, 1.0f, 1.0f, 300.0f);
    // A NaN centre makes the distance NaN, and NaN compares false with every limit, so a plain
    // range check would not catch it. The far distance was put back to 300 first, to leave this as
    // the one bad input.
    rig.lod->editWorldBound().setCenter(Vector3<float>(std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f));
    rig.lod->computeVisibleLOD(&rig.camera, oxLODNode::GetBasePolicy(), chosen);
    EXPECT_EQ(chosen, nullptr);

    rig.lod->computeVisibleLOD(&rig.camera, nullptr, chosen);
    EXPECT_EQ(chosen, nullptr);
}

TEST(LODNodeSelection, ANewChoiceMarksTheChosenSubtreeAndItsAncestors)
{
    LodRig rig;
    rig.cameraAt(50.0f);
    oxSpatial* chosen = nullptr;
    // The first selection is itself a change, from no child to level 0, and sets marks. They are
    // cleaned away so that the repeat below can be seen to set none.
    rig.lod->computeVisibleLOD(&rig.camera, oxLODNode::GetBasePolicy(), chosen);
    rig.cleanAll();

    rig.lod->computeVisibleLOD(&rig.camera, oxLODNode::GetBasePolicy(), chosen);
    EXPECT_EQ(rig.root->getDirtinessFlags(), 0u) << "an unchanged choice marks nothing";
    EXPECT_EQ(rig.levels[0]->getDirtinessFlags(), 0u);

    // Moving from 50 to 150 crosses from the first third into the second, so the choice goes from
    // child 0 to child 1.
    rig.cameraAt(150.0f);
    rig.lod->computeVisibleLOD(&rig.camera, oxLODNode::GetBasePolicy(), chosen);
    ASSERT_EQ(chosen, rig.levels[1].get());
    const uint32_t bits = rig.levels[1]->getDirtinessFlags();
    EXPECT_NE(bits & SF_WORLD_DATA, 0u);
    // Each dirtiness bit on the chosen child must also be in its update flags. The two checks
    // after it want the same bits on both ancestors, which may carry more.
    EXPECT_EQ(rig.levels[1]->getUpdateFlags() & bits, bits);
    EXPECT_EQ(rig.lod->getDirtinessFlags() & bits, bits);
    EXPECT_EQ(rig.root->getDirtinessFlags() & bits, bits);
    EXPECT_EQ(rig.levels[0]->getDirtinessFlags(), 0u) << "the child left behind is not marked";
}

TEST(LODNodeSelection, CullerDrawsOnlyTheChosenChild)
{
    LodRig rig;
    oxCuller culler;
    rig.cameraAt(150.0f);
    culler.SetCamera(&rig.camera);
    std::vector<oxSpatial*> visited;
    // A policy that records its calls and defers to the built-in one.
    class Recording : public oxLODPolicy {
    public:
        // Keeps a reference to the caller's vector, so the vector has to be declared before the
        // policy and outlive it.
        explicit Recording(std::vector<oxSpatial*>& out) : mOut(out) {}
        oxSpatial* selectItem(oxLODNode* node, const oxCamera* camera) const override
        {
            oxSpatial* chosen = oxLODNode::GetBasePolicy()->selectItem(node, camera);
            mOut.push_back(chosen);
            return chosen;
        }

    private:
        std::vector<oxSpatial*>& mOut;
    } policy(visited);
    // Calls the node directly, before any traversal has given the culler a policy. The selection
    // then yields null and no child becomes current.
    rig.lod->GetVisibleSet(culler, true, false);
    EXPECT_TRUE(visited.empty()) << "no policy in the culler: nothing is chosen";
    EXPECT_EQ(rig.lod->getCurrentChild(), nullptr);

    culler.ComputeVisibleSet(rig.root.get(), &policy, false);
    // One traversal must ask the policy once. Selecting again for the same node within a pass
    // would show up here as a second entry.
    ASSERT_EQ(visited.size(), 1u);
    EXPECT_EQ(visited[0], rig.levels[1].get());
    EXPECT_EQ(rig.lod->getCurrentChild(), rig.levels[1].get());
}

TEST(LODNodeChildren, AttachByLevelOnlyAndRemoveKeepsTheSlots)
{
    oxPointer<oxLODNode> lod = new oxLODNode;
    oxPointer<oxNode> child = new oxNode;
    // The refused call reports itself on stderr. The capture keeps that text out of the test log
    // and lets it be compared in full, including the line end.
    testing::internal::CaptureStderr();
    EXPECT_EQ(lod->attachChild(child.get()), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Can't use AttachChild With LOD Nodes, you have to use AttachLODChild instead\n");
    EXPECT_EQ(lod->getNbChildren(), 0);

    // Attaching at level 3 of an empty node grows it to four slots and leaves 0 to 2 empty.
    lod->attachLODChild(3, child.get());
    ASSERT_EQ(lod->getNbChildren(), 4);
    EXPECT_EQ(lod->getChild(3), child.get());
    EXPECT_EQ(child->getParent(), lod.get());

    oxPointer<oxNode> refused = new oxNode;
    lod->attachLODChild(-1, refused.get());
    EXPECT_EQ(lod->getNbChildren(), 4);
    EXPECT_EQ(refused->getParent(), nullptr);
    oxPointer<oxNode> adopted = new oxNode;
    oxPointer<oxNode> other = new oxNode;
    other->attachChild(adopted.get());
    // Level 6 would need seven slots, but adopted already belongs to other. The refusal must not
    // leave the node grown from 4 to 7.
    lod->attachLODChild(6, adopted.get());
    EXPECT_EQ(lod->getNbChildren(), 4) << "a refused child leaves no empty slots behind";

    lod->attachLODChild(1, new oxNode);
    // Removing empties the slot without closing the gap, since the index is the level and the
    // others must keep theirs. The child comes back in a smart pointer, so the caller decides how
    // long it lives.
    oxPointer<oxSpatial> removed = lod->removeLODChild(3);
    EXPECT_EQ(removed.get(), child.get());
    EXPECT_EQ(child->getParent(), nullptr);
    EXPECT_NE(child->getDirtinessFlags() & SF_WORLD_BOUND, 0u);
    EXPECT_NE(lod->getDirtinessFlags() & SF_WORLD_BOUND, 0u);
    EXPECT_EQ(lod->getNbChildren(), 4);
    EXPECT_EQ(lod->getChild(3), nullptr);
    // An empty slot, an index past the end and a negative index are answered alike, with null.
    EXPECT_EQ(lod->removeLODChild(3).get(), nullptr);
    EXPECT_EQ(lod->removeLODChild(9).get(), nullptr);
    EXPECT_EQ(lod->removeLODChild(-1).get(), nullptr);
}

TEST(LODNodeBuilder, MeshesBecomeLevelsAndTheirControllersMove)
{
    ensureSceneTestFactories();
    oxPointer<oxNode> root = new oxNode;
    oxPointer<oxNode> group = new oxNode;
    root->attachChild(group.get());
    oxPointer<oxTriMesh> first = lodTestMesh();
    oxPointer<oxTriMesh> hidden = lodTestMesh();
    hidden->setCullingMode(oxSpatial::CULLING_HIDDEN);
    // first takes slot 0 of group, and hidden takes slot 1 of root behind group. The checks below
    // look for the new nodes in exactly these slots.
    group->attachChild(first.get());
    root->attachChild(hidden.get());
    oxPointer<oxFakeController> c1 = new oxFakeController;
    oxPointer<oxFakeController> c2 = new oxFakeController;
    ASSERT_TRUE(first->AttachController(c1.get()));
    ASSERT_TRUE(first->AttachController(c2.get()));

    TwoLevels functor;
    oxLODBuilder::BuildLOD(root.get(), functor);
    EXPECT_EQ(functor.calls, 2) << "hidden meshes are turned too";

    // The new node takes over the slot of the mesh, and the mesh moves one level down to become
    // child 0. oxStaticCast gives null when the type does not match, so the null check also checks
    // the type.
    const oxLODNode* lod = oxStaticCast<oxLODNode>(group->getChild(0));
    ASSERT_NE(lod, nullptr);
    EXPECT_EQ(lod->getChild(0), first.get());
    EXPECT_EQ(first->getParent(), lod);
    EXPECT_EQ(first->GetControllerQuantity(), 0);
    ASSERT_EQ(lod->GetControllerQuantity(), 2);
    // The controllers must keep the order in which they were attached to the mesh.
    EXPECT_EQ(lod->GetController(0), c1.get());
    EXPECT_EQ(lod->GetController(1), c2.get());
    EXPECT_NE(oxStaticCast<oxLODNode>(root->getChild(1)), nullptr);

    // Already under a level-of-detail node, or without a parent: untouched.
    oxLODBuilder::BuildLOD(root.get(), functor);
    EXPECT_EQ(functor.calls, 2);
    oxPointer<oxTriMesh> loose = lodTestMesh();
    // A mesh without a parent has no slot that a level-of-detail node could take over, so the
    // functor is not called.
    oxLODBuilder::BuildLOD(loose.get(), functor);
    EXPECT_EQ(functor.calls, 2);
    EXPECT_EQ(loose->getParent(), nullptr);
}

TEST(LODNodeStream, RoundTripAtEachVersionGate)
{
    ensureSceneTestFactories();
    for (uint32_t version : {kV600, kV630}) {
        oxPointer<oxLODNode> lod = new oxLODNode;
        lod->SetName("lod");
        lod->attachLODChild(0, new oxNode);
        // Skipping level 1 leaves an empty slot in the middle, so the stream has to keep three
        // slots, null included, rather than a packed list of two.
        lod->attachLODChild(2, new oxNode);
        bool ok = false;
        const std::vector<char> bytes = saveStream({lod.get()}, version, &ok);
        ASSERT_TRUE(ok) << std::hex << version;
        std::vector<oxPointer<oxObject>> loaded;
        ASSERT_TRUE(loadStream(bytes, loaded)) << std::hex << version;
        ASSERT_EQ(loaded.size(), 1u);
        const oxLODNode* back = oxStaticCast<oxLODNode>(loaded[0].get());
        ASSERT_NE(back, nullptr) << std::hex << version;
        EXPECT_TRUE(back->Equals(lod.get())) << std::hex << version;
        EXPECT_EQ(back->getNbChildren(), 3);
        EXPECT_EQ(back->getChild(1), nullptr);
        // The current child is the result of a selection. None has run on the loaded node, so
        // there is none.
        EXPECT_EQ(back->getCurrentChild(), nullptr);

        oxRttiInterface* clone = nullptr;
        // With a null pointer Clone creates the object itself and returns it through the argument;
        // with an object passed in, as below, it fills that one if the type fits.
        ASSERT_TRUE(back->Clone(clone));
        oxPointer<oxLODNode> copy = oxStaticCast<oxLODNode>(clone);
        ASSERT_NE(copy, nullptr);
        // Equality holds although the clone's slots are empty, so Equals does not descend into the
        // children. That is why the slots are checked separately.
        EXPECT_TRUE(copy->Equals(back));
        EXPECT_EQ(copy->getChild(0), nullptr) << "a clone gets empty slots of the same count";
        // No smart pointer ever holds this node, which is why it is deleted by hand at the end of
        // the pass.
        oxRttiInterface* plain = new oxNode;
        EXPECT_FALSE(back->Clone(plain));
        EXPECT_FALSE(back->Equals(plain));
        delete plain;
    }
}

TEST(LODNodeStream, OldRecordsSkipTheirSwitchDistances)
{
    ensureSceneTestFactories();
    struct Case {
        const char* name;
        int32_t count;
        int32_t written;
        bool loads;
    };
    const Case cases[] = {
        {"no distances", 0, 0, true},
        {"three distances", 3, 3, true},
        {"count beyond the record", 1000000, 1, false},
        {"negative count", -5, 0, true},
    };
    for (const Case& row : cases) {
        oxTestRecordWriter w(kV520);
        w.header("VEB 5.20");
        w.topLevel();
        w.record("oxCore.oxLODNode", 0x10, [&](oxTestRecordWriter& r) {
            writeSpatialPart(r, oxTestSpatialFields{});
            r.i32(1);
            r.u64(0x20);
            // The stated count and the number of values written are separate on purpose. One row
            // claims 1000000 distances but supplies one, so the reader must notice the end of the
            // record; -5 has to read as none.
            r.i32(row.count);
            for (int32_t i = 0; i < row.written; ++i)
                r.u32(0x3f800000u);
        });
        w.record("oxCore.oxNode", 0x20, [](oxTestRecordWriter& r) {
            writeSpatialPart(r, oxTestSpatialFields{});
            r.i32(0);
        });
        std::vector<oxPointer<oxObject>> loaded;
        const bool ok = loadStream(w.bytes(), loaded);
        if (!row.loads) {
            // A bad count may show in different ways: a failed load, no object, another type or an
            // unfilled child slot. Any of them is accepted; a complete node with its child is not.
            EXPECT_TRUE(!ok || loaded.empty() || !oxStaticCast<oxLODNode>(loaded[0].get()) ||
                        oxStaticCast<oxLODNode>(loaded[0].get())->getChild(0) == nullptr)
                << "case " << row.name;
            continue;
        }
        ASSERT_TRUE(ok) << "case " << row.name;
        ASSERT_EQ(loaded.size(), 1u) << "case " << row.name;
        const oxLODNode* lod = oxStaticCast<oxLODNode>(loaded[0].get());
        ASSERT_NE(lod, nullptr) << "case " << row.name;
        // The child's record comes after the distances, so finding it in its slot shows that the
        // reader skipped exactly as many bytes as were written.
        ASSERT_EQ(lod->getNbChildren(), 1) << "case " << row.name;
        EXPECT_NE(oxStaticCast<oxNode>(lod->getChild(0)), nullptr) << "case " << row.name;
    }
}
