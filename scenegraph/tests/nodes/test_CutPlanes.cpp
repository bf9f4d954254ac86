/*
 * Checks how a cut plane manager hands out one-bit plane ids and group numbers, and how it keeps
 * them in step with a scene. The first tests use a manager alone; the scene tests go through a rig
 * whose context leads from the manager to the engine and on to the scene. There, attaching planes
 * raises a dirty flag, and updateController then renumbers the planes in walk order and moves
 * group entries and geometry exclusion bits along with them. The last test covers the plane node
 * itself: its equation, its dirty flag, streaming and cloning.
 */
#include "scenegraph/engine/oxGenericRenderingContext.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/nodes/oxCutPlane.h"
#include "scenegraph/nodes/oxCutPlaneManager.h"
#include "scenegraph/nodes/oxScene.h"
#include "scenegraph/testsupport/oxTestEngine.h"
#include "scenegraph/testsupport/oxTestMeshes.h"
#include "scenegraph/testsupport/oxTestSceneObjects.h"

#include <gtest/gtest.h>

using namespace ox;
using namespace ox::test;
using Wm4::Vector3;
using Wm4::Vector4;

namespace {

using PlaneList = std::vector<oxPointer<oxCutPlane>>;

// The vertex and index pointers are temporaries that live until the end of the full expression, so
// the geometry must take its own references while it is being constructed.
oxPointer<oxGeometry> cutTestGeometry(uint16_t excluded)
{
    oxPointer<oxGeometry> geometry =
        new oxGeometry(makeTestVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, oxTestMeshLayout{}).get(),
                       makeTestIndices({0, 1, 2}).get(), false, 0);
    geometry->setExcludedCutPlaneFlags(excluded);
    return geometry;
}

// A scene under a test engine, with a context that reaches it.
struct CutRig {
    // The context stores the address of this member, so a rig must not be copied or moved.
    oxTestEngine engine;
    oxPointer<oxScene> scene = new oxScene;
    oxGenericRenderingContext context;
    oxCutPlaneManager manager;

    CutRig()
    {
        engine.setScene(scene.get());
        context.mEngine = &engine;
    }
};

} // namespace

TEST(CutPlaneIds, SixteenIdsThenNoneAndBitIndices)
{
    oxCutPlaneManager manager;
    // Asking for zero planes is answered with false even when all ids are free, and again below
    // when none are.
    EXPECT_FALSE(manager.canInstanciate(0));
    EXPECT_TRUE(manager.canInstanciate(16));
    EXPECT_FALSE(manager.canInstanciate(17));
    PlaneList planes;
    for (int i = 0; i < 16; ++i) {
        oxCutPlane* plane = manager.createCutplane();
        ASSERT_NE(plane, nullptr) << i;
        // A new plane arrives without a reference, so the list entry made next becomes its first
        // owner.
        EXPECT_EQ(plane->GetReferences(), 0);
        planes.emplace_back(plane);
        // The id is a mask with one bit set and the index is that bit's position: the plane at i =
        // 5 has id 32 and index 5.
        EXPECT_EQ(plane->getCutPlaneId(), uint16_t(1u << i));
        EXPECT_EQ(oxCutPlane::ComputeBitIndexFromCutPlaneId(plane->getCutPlaneId()), i);
    }
    EXPECT_EQ(manager.createCutplane(), nullptr);
    EXPECT_FALSE(manager.canInstanciate(1));
    EXPECT_FALSE(manager.canInstanciate(0));
    EXPECT_EQ(oxCutPlane::ComputeBitIndexFromCutPlaneId(0x10000), 16);
    // Zero gives the same index as id 1, so the index alone cannot tell "no bit" from the first
    // plane.
    EXPECT_EQ(oxCutPlane::ComputeBitIndexFromCutPlaneId(0), 0);

    // Id 4 is bit 2. With the other fifteen still taken it is the one free id, so the next plane
    // must receive it. The null scene means there are no exclusion bits to clear.
    manager.removeCutPlane(4, nullptr);
    EXPECT_TRUE(manager.canInstanciate(1));
    oxPointer<oxCutPlane> again = manager.createCutplane();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->getCutPlaneId(), 4);
    // 0xffff is the value of a plane without an id, and 3 has two bits set. Freeing every bit in
    // such a mask would release ids that other planes still use.
    manager.removeCutPlane(0xffff, nullptr);
    manager.removeCutPlane(3, nullptr);
    EXPECT_EQ(manager.getUsedIds(), 0xffff) << "only one-bit ids free anything";
    manager.clearController();
    EXPECT_EQ(manager.getUsedIds(), 0);
}

TEST(CutPlaneGroups, NumbersAreReusedAndANinthIsRefused)
{
    oxCutPlaneManager manager;
    PlaneList planes;
    for (int i = 0; i < 16; ++i)
        planes.emplace_back(manager.createCutplane());
    EXPECT_FALSE(manager.isCutPlaneGrouped());
    const PlaneList first{planes[0], planes[1]};
    // Group numbers start at 1, because 0 means both "not grouped" and "refused". Entries are
    // looked up by bit index, not by id.
    EXPECT_EQ(manager.groupCutPlanes(first), 1u);
    EXPECT_EQ(manager.getGroupEntry(0), 1);
    EXPECT_EQ(manager.getGroupEntry(1), 1);
    EXPECT_EQ(planes[1]->getCutPlaneGroupId(), 1);
    EXPECT_EQ(manager.groupCutPlanes({planes[2], planes[3]}), 2u);
    EXPECT_TRUE(manager.isCutPlaneGrouped());
    manager.ungroupCutPlanes(first);
    EXPECT_EQ(planes[0]->getCutPlaneGroupId(), 0);
    // Group 2 is still in use, so getting 1 back shows that the lowest free number is taken, not
    // the next one up.
    EXPECT_EQ(manager.groupCutPlanes(first), 1u);

    // Group g takes planes 2g-2 and 2g-1: group 3 gets planes 4 and 5, and group 8 gets planes 14
    // and 15.
    for (uint32_t g = 3; g <= 8; ++g)
        EXPECT_EQ(manager.groupCutPlanes({planes[size_t(2 * g - 2)], planes[size_t(2 * g - 1)]}), g);
    // Plane 14 stays in group 8, so taking plane 15 out does not free that number. The refused
    // call must leave plane 15 ungrouped.
    oxPointer<oxCutPlane> loose = planes[15];
    manager.ungroupCutPlanes({loose});
    EXPECT_EQ(manager.groupCutPlanes({loose}), 0u) << "all eight numbers are in use";
    EXPECT_EQ(loose->getCutPlaneGroupId(), 0);
    EXPECT_EQ(manager.getGroupEntry(15), 0);

    // Removing a plane frees its group entry: the id's next owner is ungrouped.
    manager.removeCutPlane(planes[14]->getCutPlaneId(), nullptr);
    EXPECT_EQ(manager.getGroupEntry(14), 0);
}

TEST(CutPlaneManagerScene, RemovingClearsTheExclusionBitOnly)
{
    CutRig rig;
    // 0x0005 excludes ids 1 and 4, so removing id 4 must leave 0x0001. The second geometry
    // excludes id 4 alone and ends at zero.
    oxPointer<oxGeometry> a = cutTestGeometry(0x0005);
    oxPointer<oxGeometry> b = cutTestGeometry(0x0004);
    rig.scene->attachChild(a.get());
    oxPointer<oxNode> group = new oxNode;
    group->attachChild(b.get());
    group->forceIgnore(true, false, false);
    rig.scene->attachChild(group.get());
    // Braced initializers are evaluated from left to right, so the planes get ids 1, 2 and 4, and
    // id 4 is in use when it is removed.
    PlaneList planes{rig.manager.createCutplane(), rig.manager.createCutplane(), rig.manager.createCutplane()};
    rig.manager.removeCutPlane(4, rig.scene.get());
    EXPECT_EQ(a->getExcludedCutPlaneFlags(), 0x0001);
    EXPECT_EQ(b->getExcludedCutPlaneFlags(), 0x0000) << "ignored subtrees are walked too";
}

TEST(CutPlaneManagerScene, RenumberingKeepsGroupsAndExclusionsOnTheSamePlanes)
{
    CutRig rig;
    PlaneList planes;
    for (int i = 0; i < 3; ++i)
        planes.emplace_back(rig.manager.createCutplane());
    // ids 1, 2, 4; planes 1 and 2 grouped; the geometry ignores plane 2 (id 4).
    ASSERT_EQ(rig.manager.groupCutPlanes({planes[1], planes[2]}), 1u);
    // The geometry is attached ahead of the planes, so a walk in child order meets it before the
    // new ids are known. Its exclusion bits can only be translated once the planes have been
    // numbered.
    oxPointer<oxGeometry> geometry = cutTestGeometry(0x0004);
    rig.scene->attachChild(geometry.get());
    // Only planes 2 and 1 go into the scene, in that order: the walk renumbers
    // plane 2 to id 1 and plane 1 to id 2.
    rig.scene->attachChild(planes[2].get());
    rig.scene->attachChild(planes[1].get());
    EXPECT_NE(rig.scene->getDirtinessFlags() & SF_CUT_PLANE, 0u);

    rig.manager.updateController(&rig.context);
    EXPECT_EQ(planes[2]->getCutPlaneId(), 1);
    EXPECT_EQ(planes[1]->getCutPlaneId(), 2);
    // Plane 0 is not in the scene, so its old id 1 goes to plane 2 and it no longer counts as
    // used.
    EXPECT_EQ(rig.manager.getUsedIds(), 0x3);
    EXPECT_EQ(rig.manager.getGroupEntry(0), 1);
    EXPECT_EQ(rig.manager.getGroupEntry(1), 1);
    EXPECT_EQ(rig.manager.getGroupEntry(2), 0) << "id 4 now belongs to no plane";
    EXPECT_EQ(planes[2]->getCutPlaneGroupId(), 1);
    // Plane 2 moved from id 4 to id 1, so the mask has to change from 0x0004 to 0x0001; left
    // alone, it would point to no plane.
    EXPECT_EQ(geometry->getExcludedCutPlaneFlags(), 0x0001) << "still excluded from the same plane";

    // A second update with the flag still set changes nothing more.
    rig.manager.updateController(&rig.context);
    EXPECT_EQ(planes[2]->getCutPlaneId(), 1);
    EXPECT_EQ(geometry->getExcludedCutPlaneFlags(), 0x0001);
    EXPECT_EQ(rig.manager.getGroupEntry(0), 1);

    // No flag, no scene, no context: nothing.
    rig.scene->Clean_Flags();
    rig.manager.clearController();
    rig.manager.updateController(&rig.context);
    rig.manager.updateController(nullptr);
    EXPECT_EQ(rig.manager.getUsedIds(), 0) << "no renumbering took the ids again";
}

TEST(CutPlaneManagerScene, SeventeenthPlaneInTheSceneGetsNoId)
{
    CutRig rig;
    oxCutPlaneManager other;
    PlaneList planes;
    for (int i = 0; i < 17; ++i) {
        // One manager stops at sixteen planes, so the seventeenth comes from a second one and
        // enters the scene with id 1, a duplicate of the first plane's.
        oxCutPlane* plane = (i < 16 ? rig.manager : other).createCutplane();
        planes.emplace_back(plane);
        rig.scene->attachChild(plane);
    }
    rig.manager.updateController(&rig.context);
    EXPECT_EQ(planes[15]->getCutPlaneId(), 0x8000);
    // The walk runs out of bits after 0x8000, and the plane left over is marked as having no id
    // instead of keeping its duplicate.
    EXPECT_EQ(planes[16]->getCutPlaneId(), 0xffff);
}

TEST(CutPlaneNode, EquationDirtyBitsAndStream)
{
    ensureSceneTestFactories();
    oxCutPlaneManager manager;
    oxPointer<oxCutPlane> plane = manager.createCutplane();
    plane->editWorldTransform(false).SetTranslate(Vector3<float>(2, 0, 0));
    // The normal is model +X and the last component is minus the normal times the position, here
    // -(1 * 2). The point (2, 0, 0) gives 2 - 2 = 0 and so lies on the plane.
    EXPECT_EQ(plane->getPlaneEquation(), Vector4<float>(1, 0, 0, -2));

    oxPointer<oxNode> parent = new oxNode;
    // Flags are cleared before attaching, so the bit seen afterwards can only come from the new
    // child.
    parent->Clean_Flags();
    parent->attachChild(plane.get());
    EXPECT_NE(parent->getDirtinessFlags() & SF_CUT_PLANE, 0u);
    EXPECT_EQ(plane->GetName(), "");
    EXPECT_EQ(plane->GetControllerQuantity(), 0);

    plane->setColor(Wm4::ColorRGB(0.5f, 0.25f, 1.0f));
    plane->setCutPlaneEnabled(false);
    plane->setSceneBoxCulling(false);
    plane->setCutPlaneRenderable(false);
    for (uint32_t version : {0x60000u, 0x6001Eu}) {
        bool ok = false;
        const std::vector<char> bytes = saveStream({plane.get()}, version, &ok);
        ASSERT_TRUE(ok) << std::hex << version;
        std::vector<oxPointer<oxObject>> loaded;
        ASSERT_TRUE(loadStream(bytes, loaded));
        ASSERT_EQ(loaded.size(), 1u);
        const oxCutPlane* back = oxStaticCast<oxCutPlane>(loaded[0].get());
        ASSERT_NE(back, nullptr);
        // The saved plane has an id and is not renderable, while the loaded one has no id and is
        // renderable, so Equals must ignore both.
        EXPECT_TRUE(back->Equals(plane.get()));
        EXPECT_FALSE(back->isCutPlaneEnabled());
        EXPECT_FALSE(back->isSceneBoxUseForCulling());
        EXPECT_TRUE(back->isCutPlaneRenderable()) << "not streamed";
        // Ids and groups belong to a manager, so a loaded plane starts with neither; the clone
        // below has no id either.
        EXPECT_EQ(back->getCutPlaneId(), 0xffff);
        EXPECT_EQ(back->getCutPlaneGroupId(), 0);
    }
    oxRttiInterface* clone = nullptr;
    ASSERT_TRUE(plane->Clone(clone));
    oxPointer<oxCutPlane> copy = oxStaticCast<oxCutPlane>(clone);
    EXPECT_EQ(copy->getColor(), plane->getColor());
    EXPECT_EQ(copy->getCutPlaneId(), 0xffff);
    oxRttiInterface* node = new oxNode;
    EXPECT_FALSE(plane->Clone(node));
    delete node;
}
