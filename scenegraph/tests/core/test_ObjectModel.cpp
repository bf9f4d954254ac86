/*
 * Checks the base services that scene objects share: type tests, ids, reference counts, smart
 * pointers, the factory registry, name searches, and comparing and cloning. Several of these rest
 * on global state, namely the id counter, the lock hooks and the factory map. Tests that change it
 * therefore put it back, or rely on the fixture to do so.
 */
#include "scenegraph/core/oxObject.h"
#include "scenegraph/core/oxPointer.h"
#include "scenegraph/core/oxRttiInterface.h"
#include "scenegraph/testsupport/oxTestFactories.h"
#include "scenegraph/testsupport/oxTestObjects.h"

#include <gtest/gtest.h>

using namespace ox;
using namespace ox::test;

namespace {

// The hooks are plain function pointers and can capture nothing, so the counts live here and are
// reset before each use.
int sLocks = 0;
int sUnlocks = 0;
bool countingLock()
{
    ++sLocks;
    return true;
}
bool refusingLock()
{
    ++sLocks;
    return false;
}
void countingUnlock()
{
    ++sUnlocks;
}

// TearDown restores the default hooks even when a test stops early, so later tests do not run with
// a counting or refusing lock.
class ObjectModel : public ::testing::Test {
protected:
    void SetUp() override { ensureTestFactories(); }
    void TearDown() override { oxObject::setDefaultLockFunctions(); }
};

} // namespace

TEST_F(ObjectModel, TypeTestsWalkTheBaseChain)
{
    oxTestNode node;
    oxFakeController controller;
    EXPECT_TRUE(node.IsExactly(oxTestNode::TYPE));
    EXPECT_FALSE(node.IsExactly(oxObject::TYPE));
    for (const oxRtti* type : {&oxTestNode::TYPE, &oxObject::TYPE, &oxRttiInterface::TYPE})
        EXPECT_TRUE(node.IsDerived(*type)) << type->GetName();
    EXPECT_FALSE(node.IsDerived(oxController::TYPE)); // a sibling branch
    EXPECT_TRUE(controller.IsDerived(oxController::TYPE));

    EXPECT_TRUE(node.IsDerivedTypeOf(&node));
    EXPECT_FALSE(node.IsDerivedTypeOf(&controller));
    EXPECT_FALSE(node.IsDerivedTypeOf(nullptr));
    EXPECT_FALSE(node.IsExactlyTypeOf(nullptr));

    const oxRtti nodeRecord("oxCore.oxNode", &oxObject::TYPE);
    // The 13 characters of the name plus 4 more bytes.
    EXPECT_EQ(nodeRecord.GetDiskUsed(), 17);
    // Two records with the same name are still two types.
    const oxRtti twin("oxCore.oxNode", &oxObject::TYPE);
    EXPECT_FALSE(nodeRecord.IsExactly(twin));
}

TEST_F(ObjectModel, IdsComeFromOneCounterUnderTheLockHooks)
{
    // Asking for the next id does not use it up; constructing an object does.
    const uint64_t next = oxObject::GetNextID();
    EXPECT_EQ(oxObject::GetNextID(), next);
    oxTestNode a;
    oxTestNode b;
    EXPECT_EQ(a.GetID(), next);
    EXPECT_EQ(b.GetID(), next + 1);
    EXPECT_EQ(oxObject::GetNextID(), next + 2);

    sLocks = sUnlocks = 0;
    oxObject::setLockFunctions(&countingLock, &countingUnlock);
    {
        oxTestNode c;
    }
    // Construction takes the lock once, and destruction adds nothing to the count.
    EXPECT_EQ(sLocks, 1);
    EXPECT_EQ(sUnlocks, 1);

    sLocks = sUnlocks = 0;
    oxObject::setLockFunctions(&refusingLock, &countingUnlock);
    {
        oxTestNode d;
    }
    EXPECT_EQ(sLocks, 1);
    EXPECT_EQ(sUnlocks, 0) << "unlock runs only when lock answered true";

    oxObject::LockFunction lock = nullptr;
    oxObject::UnlockFunction unlock = nullptr;
    oxObject::getLockFunctions(lock, unlock);
    EXPECT_EQ(lock, &refusingLock);

    // The mutex pair works with and without the object mutex.
    oxObject::setMutexLockFunctions();
    {
        oxTestNode e;
    }
    const bool created = oxObject::CreateObjectMutex();
    {
        oxTestNode f;
    }
    // The mutex is destroyed only if this test created it; one that already existed stays.
    if (created)
        oxObject::DestroyObjectMutex();
}

TEST_F(ObjectModel, ReferenceCountsArePlainCounters)
{
    const int live = oxTestNode::liveCount();
    oxTestNode* node = new oxTestNode;
    EXPECT_EQ(node->GetReferences(), 0);
    // A new object starts at zero, so this pair goes 0, 1, 0 and deletes it; the pointer must not
    // be used afterwards.
    node->IncrementReferences();
    node->DecrementReferences();
    EXPECT_EQ(oxTestNode::liveCount(), live) << "1 -> 0 deletes";

    oxTestNode* kept = new oxTestNode;
    kept->DecrementReferences();
    EXPECT_EQ(kept->GetReferences(), -1) << "0 -> -1 frees nothing";
    EXPECT_EQ(oxTestNode::liveCount(), live + 1);
    // The count never came down to zero from one, so the object has to be deleted by hand.
    delete kept;

    // The root type is not counted.
    struct Plain : oxRttiInterface {
    } plain;
    // The object lives on the stack, so its count is raised but not lowered again.
    plain.IncrementReferences();
    EXPECT_EQ(plain.GetReferences(), 1);
}

TEST_F(ObjectModel, PointerTakesTheNewReferenceBeforeReleasingTheOld)
{
    const int live = oxTestNode::liveCount();
    {
        oxPointer<oxTestNode> parent = new oxTestNode(1);
        oxTestNode* child = new oxTestNode(2);
        parent->addChild(child);
        EXPECT_EQ(child->GetReferences(), 1);
        // Assigning the object that the old one alone keeps alive.
        oxPointer<oxObject> holder = parent.get();
        holder = parent->child(0);
        // The parent goes away here and gives up its reference to the child, whose count falls
        // from 2 to 1; the holder alone keeps it alive.
        parent = nullptr;
        EXPECT_EQ(oxTestNode::liveCount(), live + 1);
        EXPECT_EQ(holder->GetReferences(), 1);
        // Releasing first would take the only reference to zero and delete the object being
        // assigned.
        holder = holder.get(); // same object: nothing changes
        EXPECT_EQ(holder->GetReferences(), 1);
    }
    EXPECT_EQ(oxTestNode::liveCount(), live);
}

TEST_F(ObjectModel, FactoryRegistryKeepsTheFirstFactory)
{
    EXPECT_FALSE(oxRttiInterface::CreateFactoryMap()) << "exists already";
    EXPECT_NE(oxRttiInterface::GetFactory("oxTest.oxTestNode"), nullptr);
    // A second registration under the same name is refused, and the first entry stays.
    EXPECT_FALSE(oxTestNode::RegisterFactory());
    EXPECT_EQ(oxRttiInterface::GetFactory("oxTest.oxTestNode"), &oxTestNode::Factory);
    EXPECT_EQ(oxRttiInterface::GetFactory("oxTest.oxTestNod"), nullptr) << "exact names only";
    EXPECT_FALSE(oxRttiInterface::UnregisterFactoryFunction("no.such.type"));
    EXPECT_TRUE(oxTestNode::UnRegisterFactory());
    EXPECT_EQ(oxRttiInterface::GetFactory("oxTest.oxTestNode"), nullptr);
    // The map is shared by the whole program, so the factory is put back for later tests.
    EXPECT_TRUE(oxTestNode::RegisterFactory());
    // Abstract classes are registered and create nothing.
    EXPECT_NE(oxRttiInterface::GetFactory("oxCore.oxObject"), nullptr);
}

TEST_F(ObjectModel, SearchByNameAndIdReachesControllers)
{
    oxTestNode node;
    node.SetName("root");
    oxFakeController* controller = new oxFakeController;
    controller->SetName("spin");
    // A null controller goes in first; the searches and the update below must still reach the real
    // one.
    node.AttachController(nullptr);
    node.AttachController(controller);

    EXPECT_EQ(node.GetObjectByName("root"), &node);
    EXPECT_EQ(node.GetObjectByName("spin"), controller);
    EXPECT_EQ(node.GetObjectByName("none"), nullptr);
    std::vector<oxObject*> found;
    node.GetAllObjectsByName("spin", found);
    ASSERT_EQ(found.size(), 1u);
    // Ids are 64 bits wide but the search is given 32, so the value is narrowed explicitly.
    EXPECT_EQ(node.GetObjectByID(uint32_t(controller->GetID())), controller);

    controller->setUpdateResult(true);
    EXPECT_TRUE(node.UpdateControllers(2.5));
    EXPECT_EQ(controller->lastTime(), 2.5);
    EXPECT_FALSE(node.Copy(true));
}

TEST_F(ObjectModel, EqualsAndCloneAtTheObjectLevel)
{
    oxTestNode a(1);
    oxFakeController b;
    a.SetName("same");
    b.SetName("same");
    // The qualified call bypasses the override of the derived class, so two objects of different
    // types can count as equal.
    EXPECT_TRUE(a.oxObject::Equals(&b)) << "names and controller counts only";
    b.SetName("other");
    EXPECT_FALSE(a.oxObject::Equals(&b));
    EXPECT_FALSE(a.Equals(nullptr));

    oxRttiInterface* target = nullptr;
    // At this level Clone does not create an object: a null target fails and stays null, while an
    // existing one receives the name.
    EXPECT_FALSE(a.oxObject::Clone(target));
    EXPECT_EQ(target, nullptr);
    target = &b;
    EXPECT_TRUE(a.oxObject::Clone(target));
    EXPECT_EQ(b.GetName(), "same");
}
