/*
 * Tests a node that carries a file path and a placeholder without geometry, mostly by saving them
 * to bytes in memory, loading them back and comparing the result with the source. The streaming
 * tests register the factories first, then save, load and cast the single loaded object. The other
 * checks cover a damaged path length and what the placeholder adds to bounds, culling and update
 * marks.
 */
#include "scenegraph/animation/oxController.h"
#include "scenegraph/bounds/oxCuller.h"
#include "scenegraph/nodes/oxDummy.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/nodes/oxXRefNode.h"
#include "scenegraph/testsupport/oxTestObjects.h"
#include "scenegraph/testsupport/oxTestSceneObjects.h"

#include <gtest/gtest.h>

using namespace ox;
using namespace ox::test;
using Wm4::Vector3;

TEST(XRefNode, PathTravelsThroughTheStreamAndTheLoadedFlagDoesNot)
{
    ensureSceneTestFactories();
    oxPointer<oxXRefNode> node = new oxXRefNode;
    // The literal is split because a hex escape takes all hex digits that follow, and the c of the
    // next piece is one. The escaped bytes also make the path non-ASCII.
    node->setUtf8FilePath("parts/\xC3\xA9" "crou M6.veb");
    node->attachChild(new oxNode);
    // Set to true so that the false read from the loaded node and from the clone shows the flag
    // was not carried over.
    node->setLoaded(true);

    bool ok = false;
    const std::vector<char> bytes = saveStream({node.get()}, 0x6001E, &ok);
    ASSERT_TRUE(ok);
    std::vector<oxPointer<oxObject>> loaded;
    ASSERT_TRUE(loadStream(bytes, loaded));
    ASSERT_EQ(loaded.size(), 1u);
    const oxXRefNode* back = oxStaticCast<oxXRefNode>(loaded[0].get());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->getUtf8FilePath(), node->getUtf8FilePath());
    EXPECT_EQ(back->getNbChildren(), 1);
    EXPECT_FALSE(back->isLoaded());
    EXPECT_TRUE(back->Equals(node.get())) << "the loaded flag is not compared";

    oxPointer<oxXRefNode> other = new oxXRefNode;
    other->setUtf8FilePath("parts/other.veb");
    // One plain child, as in the first node, so the path is the difference that Equals has to
    // find.
    other->attachChild(new oxNode);
    EXPECT_FALSE(other->Equals(node.get()));

    // Starting from null, Clone creates the new object itself, and the smart pointer below takes
    // hold of it.
    oxRttiInterface* clone = nullptr;
    ASSERT_TRUE(node->Clone(clone));
    oxPointer<oxXRefNode> copy = oxStaticCast<oxXRefNode>(clone);
    EXPECT_EQ(copy->getUtf8FilePath(), node->getUtf8FilePath());
    EXPECT_FALSE(copy->isLoaded());
}

TEST(XRefNode, PathLongerThanTheRecordFailsTheLoad)
{
    ensureSceneTestFactories();
    oxPointer<oxXRefNode> node = new oxXRefNode;
    node->setUtf8FilePath("a.veb");
    std::vector<char> bytes = saveStream({node.get()}, 0x6001E);
    ASSERT_FALSE(bytes.empty());
    // The path's length field sits right before its five bytes at the end.
    const size_t lengthField = bytes.size() - 5 - 4;
    // Guards the offset: if the layout at the end changed, the next line would damage some other
    // field and the test would prove nothing.
    ASSERT_EQ(bytes[lengthField], 5);
    // The low byte comes first, so this changes the highest one: 5 becomes 0x7F000005, over two
    // billion. It is still positive as a signed number, so a check for negative lengths alone
    // would not catch it.
    bytes[lengthField + 3] = 0x7F;
    std::vector<oxPointer<oxObject>> loaded;
    EXPECT_FALSE(loadStream(bytes, loaded));
}

TEST(Dummy, PlaceholderHasNoBoundNoDrawAndOnlyTheWorldDataMark)
{
    oxPointer<oxNode> group = new oxNode;
    oxTestLeaf* leaf = new oxTestLeaf;
    oxBoundingVolume unit;
    unit.setCenter(Vector3<float>(0.0f, 0.0f, 0.0f));
    ASSERT_TRUE(unit.setBoxExtent(Vector3<float>(1.0f, 1.0f, 1.0f)));
    leaf->setModelBound(unit);
    oxDummy* dummy = new oxDummy;
    // Placed far away on purpose: if the dummy counted towards the bound, the group's centre would
    // leave 0 and its extent would exceed 1.
    dummy->editLocalTransform(false).SetTranslate(Vector3<float>(100.0f, 0.0f, 0.0f));
    group->attachChild(leaf);
    group->attachChild(dummy);
    group->UpdateGS(true);
    EXPECT_NEAR(group->getWorldBound().getCenter().X(), 0.0f, 1e-6f) << "the dummy adds nothing to the bound";
    EXPECT_NEAR(group->getWorldBound().getExtent().X(), 1.0f, 1e-6f);
    EXPECT_FALSE(dummy->getWorldBound().isValid());
    EXPECT_EQ(dummy->getWorldTransform().GetTranslate().X(), 100.0f);

    oxCuller culler;
    group->OnGetVisibleSet(culler, true, false);
    ASSERT_EQ(culler.GetVisibleSet().size(), 1u);
    EXPECT_EQ(culler.GetVisibleSet()[0], leaf);

    // Cleaned first, so the flags read below come from setDirtyDown alone.
    dummy->Clean_Flags();
    EXPECT_EQ(dummy->setDirtyDown(true), uint32_t(SF_WORLD_DATA));
    EXPECT_EQ(dummy->getUpdateFlags(), uint32_t(SF_WORLD_DATA));
}

TEST(Dummy, ControllersNameAndStreamRoundTrip)
{
    ensureSceneTestFactories();
    oxPointer<oxDummy> dummy = new oxDummy;
    dummy->SetName("pivot");
    EXPECT_EQ(dummy->GetControllerQuantity(), 0);
    // An index past the end of the empty list gives null.
    EXPECT_EQ(dummy->GetController(0), nullptr);
    oxPointer<oxFakeController> controller = new oxFakeController;
    // Wipes the marks of a new object, so the controller flag checked below must come from the
    // attach call.
    dummy->Clean_Flags();
    EXPECT_TRUE(dummy->AttachController(controller.get()));
    EXPECT_EQ(controller->GetObject(), dummy.get());
    EXPECT_NE(dummy->getDirtinessFlags() & uint32_t(SF_CONTROLLER), 0u);
    dummy->editLocalTransform(false).SetTranslate(Vector3<float>(1.0f, 2.0f, 3.0f));

    bool ok = false;
    const std::vector<char> bytes = saveStream({dummy.get()}, 0x6001E, &ok);
    ASSERT_TRUE(ok);
    std::vector<oxPointer<oxObject>> loaded;
    ASSERT_TRUE(loadStream(bytes, loaded));
    ASSERT_EQ(loaded.size(), 1u);
    oxDummy* back = oxStaticCast<oxDummy>(loaded[0].get());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetName(), "pivot");
    EXPECT_EQ(back->GetControllerQuantity(), 1);
    EXPECT_TRUE(back->Equals(dummy.get()));

    // Detached only after saving, since the loaded copy is expected to have one controller.
    // Detaching clears the link back to the dummy, and a second attempt finds nothing and returns
    // false.
    EXPECT_TRUE(dummy->DetachController(controller.get()));
    EXPECT_EQ(controller->GetObject(), nullptr);
    EXPECT_FALSE(dummy->DetachController(controller.get()));
}
