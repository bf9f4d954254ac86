/*
 * Checks how a group node owns its children: which adoptions it refuses, which dirtiness marks an
 * attach or replace leaves behind, how empty slots are kept or dropped, and how the world bound is
 * merged. The tests build small trees by hand, and where marks matter they clear them with
 * Clean_Flags first, so that what is read later comes from the operation under test. Nodes made
 * with a bare new belong to the parent or oxPointer that receives them. The fixture compares the
 * number of live leaves before and after a test to prove that this ownership balances.
 */
#include "scenegraph/animation/oxController.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/testsupport/oxTestObjects.h"
#include "scenegraph/testsupport/oxTestRecordWriter.h"
#include "scenegraph/testsupport/oxTestSceneObjects.h"

#include <gtest/gtest.h>

using namespace ox;
using namespace ox::test;
using Wm4::Vector3;

namespace {

// The returned leaf has no owner yet, so the caller must attach it or put it in an oxPointer. The
// extent is a half size: centre 4 with extent 1 covers 3 to 5 on that axis.
oxTestLeaf* leafAt(const Vector3<float>& center, float extent)
{
    oxTestLeaf* leaf = new oxTestLeaf;
    oxBoundingVolume bound;
    bound.setCenter(center);
    bound.setBoxExtent(Vector3<float>(extent, extent, extent));
    leaf->setModelBound(bound);
    return leaf;
}

class GroupNodes : public ::testing::Test {
protected:
    // A baseline is taken instead of expecting zero, so leaves that live outside the test do not
    // matter. The check in TearDown runs after the test body has returned and its smart pointers
    // have let go.
    void SetUp() override { mLive = oxTestLeaf::liveCount(); }
    void TearDown() override { EXPECT_EQ(oxTestLeaf::liveCount(), mLive) << "leaves leaked or freed twice"; }
    int mLive = 0;
};

} // namespace

TEST_F(GroupNodes, AdoptionRefusesChildrenThatHaveAParent)
{
    oxPointer<oxNode> a = new oxNode;
    oxPointer<oxNode> b = new oxNode;
    // A second reference keeps the leaf alive when a drops it, so it can be inspected and attached
    // to b afterwards.
    oxPointer<oxTestLeaf> keep = new oxTestLeaf;
    oxTestLeaf* leaf = keep.get();
    a->Clean_Flags();
    EXPECT_EQ(a->attachChild(leaf), 0);
    EXPECT_EQ(leaf->getParent(), a.get());
    // The comparison is exact: 0x40 is the leaf's whole-subtree mark, and besides it just bit 0x01
    // may be set on the parent.
    EXPECT_EQ(a->getDirtinessFlags(), 0x41u) << "the child's whole-subtree mark reached the parent";
    EXPECT_EQ(b->attachChild(leaf), -1);
    EXPECT_EQ(a->attachChild(a.get()), -1);
    EXPECT_EQ(a->attachChild(nullptr), -1);
    EXPECT_TRUE(b->setChild(0, leaf).get() == nullptr);

    // Removal detaches, then the child is free to go elsewhere.
    EXPECT_TRUE(a->removeChild(leaf));
    EXPECT_EQ(leaf->getParent(), nullptr);
    EXPECT_EQ(a->getNbChildren(), 0);
    EXPECT_FALSE(a->removeChild(leaf));
    EXPECT_EQ(b->attachChild(leaf), 0);
}

TEST_F(GroupNodes, NoNodeIsAdoptedBelowItself)
{
    oxPointer<oxNode> root = new oxNode;
    oxNode* middle = new oxNode;
    root->attachChild(middle);
    oxNode* bottom = new oxNode;
    middle->attachChild(bottom);
    // Gives bottom an empty slot 0, so the index-based calls below have a valid target and fail
    // because root is an ancestor, not because the index is out of range.
    bottom->setNbChildren(1);
    EXPECT_EQ(bottom->attachChild(root.get()), -1);
    EXPECT_EQ(bottom->setChild(0, root.get()).get(), nullptr);
    EXPECT_FALSE(bottom->replaceChildAt(0, root.get()));
    EXPECT_FALSE(bottom->replaceChild(nullptr, root.get()));
    EXPECT_EQ(root->getParent(), nullptr);

    // Two records listing each other: the second adoption is refused, and the
    // load ends.
    ensureSceneTestFactories();
    oxTestRecordWriter w(0x6001E);
    w.header("VEB 6.30");
    w.topLevel();
    // Record 0x10 lists 0x20 as its single child and 0x20 lists 0x10. After loading, 0x20 sits
    // below 0x10, and the slot that pointed back up is empty.
    for (uint64_t self : {0x10u, 0x20u}) {
        w.record("oxCore.oxNode", self, [self](oxTestRecordWriter& r) {
            writeSpatialPart(r, oxTestSpatialFields{});
            r.i32(1);
            r.u64(self == 0x10 ? 0x20 : 0x10);
        });
    }
    std::vector<oxPointer<oxObject>> loaded;
    EXPECT_TRUE(loadStream(w.bytes(), loaded));
    ASSERT_EQ(loaded.size(), 1u);
    oxNode* first = oxStaticCast<oxNode>(loaded[0].get());
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->getChild(0), nullptr);
    EXPECT_EQ(static_cast<oxNode*>(first->getChild(0))->getChild(0), nullptr);
    // The call returning is the check: marks that spread along a leftover cycle of links would
    // have no end.
    first->setDirty(0x200, true, true);
}

TEST_F(GroupNodes, ReplacingMarksTheBoundOnlyByIndex)
{
    oxPointer<oxNode> node = new oxNode;
    oxTestLeaf* old = new oxTestLeaf;
    node->attachChild(old);
    // The node lets go of old when it is replaced, so this reference is needed to read its marks
    // and parent afterwards.
    oxPointer<oxTestLeaf> keepOld = old;
    oxTestLeaf* c = new oxTestLeaf;
    node->Clean_Flags();
    old->Clean_Flags();
    ASSERT_TRUE(node->replaceChildAt(0, c));
    EXPECT_TRUE(old->getDirtinessFlags() & SF_WORLD_BOUND);
    EXPECT_EQ(old->getParent(), nullptr);
    EXPECT_TRUE(c->getDirtinessFlags() & SF_WORLD_BOUND);
    EXPECT_EQ(c->getParent(), node.get());

    oxTestLeaf* d = new oxTestLeaf;
    d->Clean_Flags();
    // The node holds the last reference to c, so c is destroyed here and must not be used below.
    ASSERT_TRUE(node->replaceChild(c, d));
    // The leaf's own whole-subtree mark is 0x40, so look at a plain node.
    oxNode* plain = new oxNode;
    plain->Clean_Flags();
    ASSERT_TRUE(node->replaceChild(d, plain));
    EXPECT_FALSE(plain->getDirtinessFlags() & SF_WORLD_BOUND);
    EXPECT_FALSE(node->replaceChild(old, nullptr)) << "old is no longer there";
}

TEST_F(GroupNodes, RemovingNullSlotsRecursively)
{
    // [a, null, b] with a = [null, x].
    oxPointer<oxNode> root = new oxNode;
    oxNode* a2 = new oxNode;
    root->attachChild(a2);
    // Growing the count adds an empty slot at index 1. attachChild then appends behind it instead
    // of filling it, which puts b at index 2.
    root->setNbChildren(2);
    oxTestLeaf* b2 = new oxTestLeaf;
    root->attachChild(b2);
    a2->setNbChildren(1);
    oxTestLeaf* x2 = new oxTestLeaf;
    a2->attachChild(x2);
    // Two slots go: one in root and, through the recursion, one in a2. The remaining children move
    // up and keep their order.
    EXPECT_EQ(root->removeNullChildren(true, false), 2);
    EXPECT_EQ(root->getNbChildren(), 2);
    EXPECT_EQ(root->getChild(0), a2);
    EXPECT_EQ(root->getChild(1), b2);
    EXPECT_EQ(a2->getNbChildren(), 1);
    EXPECT_EQ(a2->getChild(0), x2);
    EXPECT_FALSE(root->removeChild(nullptr)) << "no empty slot left";
}

TEST_F(GroupNodes, ShrinkingAndCloningDetachTheChildrenTheyDrop)
{
    oxPointer<oxNode> node = new oxNode;
    oxPointer<oxTestLeaf> first = new oxTestLeaf;
    oxPointer<oxTestLeaf> second = new oxTestLeaf;
    node->attachChild(first.get());
    node->attachChild(second.get());
    // Shrinking from 2 to 1 drops the last slot. The test's own pointer keeps the dropped leaf
    // alive, so its parent can still be read.
    node->setNbChildren(1);
    EXPECT_EQ(first->getParent(), node.get());
    EXPECT_EQ(second->getParent(), nullptr) << "a dropped child must not point at its former parent";
    oxPointer<oxNode> other = new oxNode;
    EXPECT_EQ(other->attachChild(second.get()), 0) << "and can be adopted again";

    oxPointer<oxNode> source = new oxNode;
    source->attachChild(new oxTestLeaf);
    oxRttiInterface* target = other.get();
    // Cloning into an existing node takes over the number of slots but not the children. The
    // target had second in its one slot, and afterwards that slot is empty and second has no
    // parent.
    ASSERT_TRUE(source->Clone(target));
    EXPECT_EQ(other->getNbChildren(), 1);
    EXPECT_EQ(other->getChild(0), nullptr);
    EXPECT_EQ(second->getParent(), nullptr);
    // A negative count acts as zero and detaches what is left.
    node->setNbChildren(-4);
    EXPECT_EQ(node->getNbChildren(), 0);
    EXPECT_EQ(first->getParent(), nullptr);
}

TEST_F(GroupNodes, BoundIsTheUnionOfTheNonIgnoredChildren)
{
    oxPointer<oxNode> node = new oxNode;
    node->attachChild(new oxTestLeaf); // no model bound: empty
    oxTestLeaf* left = leafAt(Vector3<float>(0, 0, 0), 1);
    oxTestLeaf* right = leafAt(Vector3<float>(4, 0, 0), 1);
    oxTestLeaf* ignored = leafAt(Vector3<float>(100, 0, 0), 1);
    node->attachChild(left);
    // Leaves an empty slot between the bounded leaves, so the merge has to step over null as well
    // as over a leaf without a bound.
    node->setNbChildren(3);
    node->attachChild(right);
    node->attachChild(ignored);
    ignored->forceIgnore(true, false, false);
    node->UpdateGS(true);
    const oxBoundingVolume& bound = node->getWorldBound();
    // The leaves cover -1 to 1 and 3 to 5 in x, so the union is -1 to 5: centre 2, half size 3.
    // Counting the ignored leaf, which ends at 101, would move the centre to 50.
    EXPECT_NEAR(bound.getCenter()[0], 2.0f, 1e-5f);
    EXPECT_NEAR(bound.getExtent()[0], 3.0f, 1e-5f);
    EXPECT_NEAR(bound.getExtent()[1], 1.0f, 1e-5f);

    // A stale bound never survives: with every child ignored the bound is empty.
    for (int i = 0; i < node->getNbChildren(); ++i)
        if (oxSpatial* child = node->getChild(i))
            child->forceIgnore(true, false, false);
    node->UpdateWorldBound();
    EXPECT_FALSE(node->getWorldBound().isValid());
    EXPECT_EQ(node->getWorldBound().getCenter()[0], 0.0f);
    // An empty bound is stored as centre 0 with extent -1, which isValid reports as false.
    EXPECT_EQ(node->getWorldBound().getExtent()[0], -1.0f);

    // The first child empty, the others valid: the union of the valid ones only.
    for (int i = 0; i < node->getNbChildren(); ++i)
        if (oxSpatial* child = node->getChild(i))
            child->forceIgnore(false, false, false);
    ignored->forceIgnore(true, false, false);
    // Plants a large bound first. An update that merged into the old value instead of starting
    // over would keep 50 rather than return to 3.
    node->editWorldBound().setBoxExtent(Vector3<float>(50, 50, 50));
    node->UpdateWorldBound();
    EXPECT_NEAR(node->getWorldBound().getExtent()[0], 3.0f, 1e-5f);
}

TEST_F(GroupNodes, ControllersAndSearch)
{
    oxPointer<oxNode> root = new oxNode;
    oxNode* child = new oxNode;
    child->SetName("child");
    root->attachChild(child);
    oxPointer<oxFakeController> controller = new oxFakeController;
    root->Clean_Flags();
    ASSERT_TRUE(child->AttachController(controller.get()));
    // Attaching the same controller again reports success but adds no second entry.
    EXPECT_TRUE(child->AttachController(controller.get()));
    EXPECT_EQ(child->GetControllerQuantity(), 1);
    EXPECT_EQ(controller->GetObject(), child);
    EXPECT_TRUE(root->getDirtinessFlags() & SF_CONTROLLER);
    EXPECT_EQ(root->GetObjectByName("child"), child);
    EXPECT_EQ(root->GetObjectByID(uint32_t(child->GetID())), child);
    // Detaching also clears the controller's pointer to its object, so it is not left aiming at a
    // node that may go away. A second detach finds nothing and returns false.
    ASSERT_TRUE(child->DetachController(controller.get()));
    EXPECT_EQ(controller->GetObject(), nullptr);
    EXPECT_FALSE(child->DetachController(controller.get()));
}
