/*
 * Keeps an ordered list of child slots and carries name lookups, dirty marks, transform and bound
 * updates, culling and streaming through it to the children. An edit checks its arguments first,
 * then pairs the slot write with the parent pointer through adopt and release, so that the two
 * agree when it returns. Updates run downwards for transforms and back up for bounds, because a
 * group's bound is built from bounds its children already hold. Loading takes two steps: Load
 * sizes the slots and queues one reference for each, and Link later fills them in the same order.
 * Loops must run on mChildCount, since mChildren can be longer.
 */
#include "scenegraph/nodes/oxNode.h"

#include "scenegraph/animation/oxController.h"
#include "scenegraph/bounds/oxCuller.h"
#include "scenegraph/stream/oxBaseStream.h"

#include <algorithm>

namespace ox {

OX_IMPLEMENT_RTTI(oxNode, "oxCore.oxNode", oxSpatial)
OX_IMPLEMENT_FACTORY(oxNode)

oxNode::oxNode()
{
    // The culling prefetch casts a child to oxNode on the strength of this mark alone, so it must
    // stand only on objects derived from oxNode.
    markAsGroup();
}

oxNode::~oxNode()
{
    // Controllers and children may be referenced elsewhere and outlive this node, so their
    // pointers back to it are cleared before it goes.
    DetachAllControllers();
    removeAllChildren();
}

oxSpatial* oxNode::getChild(int index) const
{
    if (index < 0 || index >= mChildCount)
        return nullptr;
    // The pointer is borrowed: the slot keeps its reference, and a caller that wants the child
    // past the next edit must hold its own.
    return mChildren[size_t(index)].get();
}

int oxNode::getChildIndex(const oxSpatial* child) const
{
    for (int i = 0; i < mChildCount; ++i)
        if (mChildren[size_t(i)].get() == child)
            return i;
    return -1;
}

bool oxNode::wouldCycle(const oxSpatial* child) const
{
    // Callers have already refused a child with a parent, so only a root gets here, and it can
    // match only this node itself or the top of its chain. For C under B under A, offering A to C
    // compares C, B, then A and answers true.
    for (const oxSpatial* node = this; node; node = node->getParent())
        if (node == child)
            return true;
    return false;
}

void oxNode::adopt(oxSpatial* child, uint32_t extraBits)
{
    // The parent is set before the marks, so that the bits climb through the new group.
    child->setParent(this);
    child->setDirtyDown(true);
    child->setDirty(extraBits, false, false);
}

void oxNode::release(oxSpatial* child, uint32_t extraBits)
{
    // The reverse order of adopt: the marks go out while the parent pointer still leads to this
    // node, and only then is it cleared. Clearing it first would cut the old group off from the
    // news. The caller still holds the reference and must empty the slot itself.
    child->setDirtyDown(true);
    child->setDirty(extraBits, false, false);
    child->setParent(nullptr);
}

int oxNode::attachChild(oxSpatial* child)
{
    if (!child || child->getParent() || wouldCycle(child))
        return -1;
    noteCullingChange();
    const int index = mChildCount;
    // This may also shorten the vector: removeNullChildren without shrink leaves spare empty
    // entries past mChildCount, and the new child must land at mChildCount, not behind them.
    mChildren.resize(size_t(index) + 1);
    mChildren[size_t(index)] = child;
    mChildCount = index + 1;
    adopt(child, 0);
    return index;
}

oxPointer<oxSpatial> oxNode::setChild(int index, oxSpatial* child)
{
    // A refusal answers an empty pointer, and so does a successful call on an empty slot;
    // replaceChildAt tells the two apart. A null child is accepted and empties the slot without
    // closing the gap.
    if ((child && (child->getParent() || wouldCycle(child))) || index < 0 || index >= mChildCount)
        return oxPointer<oxSpatial>();
    noteCullingChange();
    oxPointer<oxSpatial> old = mChildren[size_t(index)];
    if (old) {
        // The parent is cleared before the marking here, so the old child's subtree is marked
        // without passing anything up through this node. This is where it differs from release.
        old->setParent(nullptr);
        old->setDirtyDown(true);
    }
    if (child)
        adopt(child, 0);
    mChildren[size_t(index)] = child;
    return old;
}

bool oxNode::replaceChildAt(int index, oxSpatial* child)
{
    if ((child && (child->getParent() || wouldCycle(child))) || index < 0 || index >= mChildCount)
        return false;
    noteCullingChange();
    oxPointer<oxSpatial> old = mChildren[size_t(index)];
    // Both the leaving and the arriving child are marked with SF_WORLD_BOUND, since either one can
    // change the bound of this group.
    if (old)
        release(old.get(), SF_WORLD_BOUND);
    mChildren[size_t(index)] = child;
    if (child)
        adopt(child, SF_WORLD_BOUND);
    return true;
}

bool oxNode::replaceChild(oxSpatial* oldChild, oxSpatial* child)
{
    if ((child && (child->getParent() || wouldCycle(child))) || mChildCount == 0)
        return false;
    // A null oldChild matches the first empty slot, so the call then fills a gap instead of
    // replacing something.
    const int index = getChildIndex(oldChild);
    if (index < 0)
        return false;
    noteCullingChange();
    // The slot may hold the last reference; this one puts off destruction until the new child is
    // in place.
    oxPointer<oxSpatial> keep = oldChild;
    if (oldChild)
        release(oldChild, 0);
    mChildren[size_t(index)] = child;
    if (child)
        adopt(child, 0);
    return true;
}

void oxNode::eraseSlot(int index)
{
    noteCullingChange();
    // Later children move down by one, so indices above this one are stale afterwards. The index
    // must be valid, and the child already released.
    mChildren.erase(mChildren.begin() + index);
    --mChildCount;
    // Spare empty entries past the count may remain in the vector; an empty group drops them too.
    if (mChildCount == 0)
        mChildren.clear();
}

bool oxNode::removeChild(oxSpatial* child)
{
    if (mChildCount == 0)
        return false;
    // A null child finds the first empty slot, so removeChild(nullptr) removes one gap, if there
    // is one.
    const int index = getChildIndex(child);
    if (index < 0)
        return false;
    // Keeps the child alive until its slot is erased, so that a destructor run by the last
    // reference meets a consistent node.
    oxPointer<oxSpatial> keep = child;
    if (child)
        release(child, 0);
    eraseSlot(index);
    return true;
}

oxPointer<oxSpatial> oxNode::removeChildAt(int index)
{
    if (index < 0 || index >= mChildCount)
        return oxPointer<oxSpatial>();
    oxPointer<oxSpatial> old = mChildren[size_t(index)];
    if (old)
        release(old.get(), 0);
    eraseSlot(index);
    return old;
}

void oxNode::removeAllChildren()
{
    noteCullingChange();
    // Release in slot order, then drop the references together.
    for (int i = 0; i < mChildCount; ++i)
        if (oxSpatial* child = mChildren[size_t(i)].get())
            release(child, 0);
    // The references move to a local that dies at the return, after the count is zero. Child
    // destructors therefore run when this node already shows no children.
    std::vector<oxPointer<oxSpatial>> dropped;
    dropped.swap(mChildren);
    mChildCount = 0;
}

// Compacts in place and keeps the order. Slots A, null, B give removed 1 and kept 2, with A and B
// in front. Without shrink the vector keeps its three entries while mChildCount becomes 2.
int oxNode::removeNullChildren(bool recursive, bool shrink)
{
    noteCullingChange();
    int removed = 0;
    int kept = 0;
    for (int i = 0; i < mChildCount; ++i) {
        oxPointer<oxSpatial> child = mChildren[size_t(i)];
        if (!child) {
            ++removed;
            continue;
        }
        if (recursive)
            if (oxNode* node = oxStaticCast<oxNode>(child.get()))
                removed += node->removeNullChildren(true, shrink);
        // The write position never passes the read position, so no unread slot is overwritten.
        mChildren[size_t(kept++)] = child;
    }
    // The tail still holds second references to children that moved forward; left there, they
    // would keep those children alive after removal.
    for (size_t i = size_t(kept); i < mChildren.size(); ++i)
        mChildren[i] = nullptr;
    if (shrink)
        mChildren.resize(size_t(kept));
    mChildCount = kept;
    return removed;
}

void oxNode::setNbChildren(int count)
{
    noteCullingChange();
    if (count < 0)
        count = 0;
    // A child leaving the slots must not keep pointing at this node, or a
    // later adoption elsewhere is refused and its updates read a dead parent.
    for (int i = count; i < mChildCount; ++i)
        if (oxSpatial* child = mChildren[size_t(i)].get())
            if (child->getParent() == this)
                child->setParent(nullptr);
    // Slots are copied up to the smaller of both counts: going from 3 to 5 adds two empty ones,
    // going from 5 to 3 drops the last two. The old vector lives until the return, so dropped
    // children lose their reference after the new count is set.
    std::vector<oxPointer<oxSpatial>> slots(static_cast<size_t>(count));
    for (int i = 0; i < std::min(count, mChildCount); ++i)
        slots[size_t(i)] = mChildren[size_t(i)];
    mChildren.swap(slots);
    mChildCount = count;
}

int oxNode::GetControllerQuantity() const
{
    return int(mControllers.size());
}

oxController* oxNode::GetController(int index) const
{
    if (index < 0 || index >= int(mControllers.size()))
        return nullptr;
    return mControllers[size_t(index)].get();
}

void oxNode::SetControllerQuantity(int quantity)
{
    // A negative quantity counts as zero; growing adds empty entries for SetController to fill.
    mControllers.resize(size_t(std::max(quantity, 0)));
}

bool oxNode::SetController(int index, oxController* controller)
{
    if (index < 0 || index >= int(mControllers.size()))
        return false;
    // Only the entry is written: the controller's object and the SF_CONTROLLER mark stay as they
    // are, unlike in AttachController.
    mControllers[size_t(index)] = controller;
    return true;
}

bool oxNode::AttachController(oxController* controller)
{
    if (!controller)
        return false;
    // Attaching the same controller twice succeeds but keeps a single entry, so one detach is
    // enough to remove it.
    for (const oxPointer<oxController>& entry : mControllers)
        if (entry.get() == controller)
            return true;
    controller->SetObject(this);
    mControllers.emplace_back(controller);
    setDirty(SF_CONTROLLER, false, false);
    return true;
}

bool oxNode::DetachController(oxController* controller)
{
    for (auto it = mControllers.begin(); it != mControllers.end(); ++it) {
        // A null argument removes the first empty entry. The loop must end after the erase, which
        // invalidates the iterator.
        if (it->get() == controller) {
            if (controller)
                controller->SetObject(nullptr);
            mControllers.erase(it);
            return true;
        }
    }
    return false;
}

void oxNode::DetachAllControllers()
{
    for (const oxPointer<oxController>& entry : mControllers)
        if (entry)
            entry->SetObject(nullptr);
    mControllers.clear();
}

oxObject* oxNode::GetObjectByName(const std::string& name)
{
    // The node itself is tried first, then each child's whole subtree in slot order, so with
    // duplicate names the first in depth-first order wins.
    if (oxObject* found = oxObject::GetObjectByName(name))
        return found;
    for (int i = 0; i < mChildCount; ++i)
        if (oxSpatial* child = mChildren[size_t(i)].get())
            if (oxObject* found = child->GetObjectByName(name))
                return found;
    return nullptr;
}

void oxNode::GetAllObjectsByName(const std::string& name, std::vector<oxObject*>& objects)
{
    oxObject::GetAllObjectsByName(name, objects);
    for (int i = 0; i < mChildCount; ++i)
        if (oxSpatial* child = mChildren[size_t(i)].get())
            child->GetAllObjectsByName(name, objects);
}

oxObject* oxNode::GetObjectByID(uint32_t id)
{
    if (oxObject* found = oxObject::GetObjectByID(id))
        return found;
    for (int i = 0; i < mChildCount; ++i)
        if (oxSpatial* child = mChildren[size_t(i)].get())
            if (oxObject* found = child->GetObjectByID(id))
                return found;
    return nullptr;
}

void oxNode::Clean_Flags()
{
    oxSpatial::Clean_Flags();
    // A child without any bits is taken to have nothing marked below it, and its subtree is
    // skipped.
    for (int i = 0; i < mChildCount; ++i)
        if (oxSpatial* child = mChildren[size_t(i)].get())
            if (child->getDirtinessFlags() != 0)
                child->Clean_Flags();
}

uint32_t oxNode::setDirtyDown(bool all)
{
    // Each child's resulting bits are merged into this node, and the sum is returned for the
    // caller to merge in turn, so one walk down also brings the marks up.
    for (int i = 0; i < mChildCount; ++i)
        if (oxSpatial* child = mChildren[size_t(i)].get())
            orFlags(child->setDirtyDown(all));
    orFlags(SF_WORLD_DATA);
    return getDirtinessFlags();
}

void oxNode::UpdateWorldData()
{
    // The node's own transform comes first because the children build on it. Each child finishes
    // its subtree before its bound is taken; this node's own bound is left to the caller.
    oxSpatial::UpdateWorldData();
    for (int i = 0; i < mChildCount; ++i) {
        if (oxSpatial* child = mChildren[size_t(i)].get()) {
            child->UpdateWorldData();
            child->UpdateWorldBound();
        }
    }
}

void oxNode::UpdateWorldData_Flags()
{
    oxSpatial::UpdateWorldData_Flags();
    for (int i = 0; i < mChildCount; ++i) {
        // A child marked for its bound alone is followed down too (see
        // UpdateMarkedBounds); an unmarked one is left alone.
        oxSpatial* child = mChildren[size_t(i)].get();
        if (!child)
            continue;
        child->UpdateGS_Flags();
    }
}

void oxNode::UpdateMarkedBounds()
{
    for (int i = 0; i < mChildCount; ++i)
        if (oxSpatial* child = mChildren[size_t(i)].get())
            if (child->getUpdateFlags() & (SF_WORLD_DATA | SF_WORLD_BOUND))
                child->UpdateGS_Flags();
}

void oxNode::UpdateWorldBound()
{
    // Not recursive: it merges the bounds the children hold now, so they must be up to date before
    // the call.
    oxBoundingVolume bound;
    bound.makeEmptyBox();
    for (int i = 0; i < mChildCount; ++i) {
        const oxSpatial* child = mChildren[size_t(i)].get();
        if (child && !child->isIgnored())
            bound.growToContainBox(child->getWorldBound());
    }
    setWorldBound(bound);
}

void oxNode::prefetchChildrenForCulling() const
{
    const oxPointer<oxSpatial>* children = mChildren.data();
    const int count = mChildCount;
    // Each pass reads what an earlier one asked for: the children, then their vector headers, then
    // the slot arrays those point to, and last the grandchildren. Merging the loops would make
    // each read wait for its own miss.
    for (int i = 0; i < count; ++i)
        if (const oxSpatial* child = children[i].get())
            child->prefetchForCulling();
    for (int i = 0; i < count; ++i)
        if (const oxSpatial* child = children[i].get(); child && child->isMarkedGroup())
            __builtin_prefetch(&static_cast<const oxNode*>(child)->mChildren);
    for (int i = 0; i < count; ++i)
        if (const oxSpatial* child = children[i].get(); child && child->isMarkedGroup())
            __builtin_prefetch(static_cast<const oxNode*>(child)->mChildren.data());
    for (int i = 0; i < count; ++i) {
        const oxSpatial* child = children[i].get();
        if (!child || !child->isMarkedGroup())
            continue;
        const auto* group = static_cast<const oxNode*>(child);
        for (int k = 0; k < group->mChildCount; ++k)
            if (const oxSpatial* grandchild = group->mChildren[size_t(k)].get())
                grandchild->prefetchForCulling();
    }
}

void oxNode::GetVisibleSet(oxCuller& culler, bool noCull, bool flag)
{
    prefetchChildrenForCulling();
    for (int i = 0; i < mChildCount; ++i)
        if (oxSpatial* child = mChildren[size_t(i)].get())
            child->OnGetVisibleSet(culler, noCull, flag);
}

void oxNode::Load(oxBaseStream& stream, oxLink* link)
{
    oxSpatial::Load(stream, link);
    int32_t count = 0;
    stream.Read(count);
    // Each reference takes 8 bytes, so a count the remaining data cannot hold becomes zero before
    // it sizes anything. A negative count gives no slots either, and the loop does not run.
    if (!stream.CheckRemaining(count, 8))
        count = 0;
    mChildren.assign(size_t(std::max(count, 0)), oxPointer<oxSpatial>());
    mChildCount = std::max(count, 0);
    for (int32_t i = 0; i < count; ++i) {
        oxRttiInterface* id = nullptr;
        stream.Read(id);
        stream.addObjectReference(link, id);
    }
}

void oxNode::Link(oxBaseStream& stream, oxLink* link)
{
    oxSpatial::Link(stream, link);
    // A reference is resolved for every slot, even a null one, to stay in step with the queue Load
    // built. setChild can still refuse a child that has a parent or would close a loop; its slot
    // then stays empty.
    for (int i = 0; i < mChildCount; ++i)
        if (oxSpatial* child = stream.ResolveLink<oxSpatial>(link))
            setChild(i, child);
}

bool oxNode::Register(oxBaseStream& stream) const
{
    if (!oxSpatial::Register(stream))
        return false;
    // The walk recurses: past the levels a load takes it stops, and the
    // save fails.
    if (!stream.enterNodeLevel())
        return true;
    // A child's answer is ignored, so one that declines does not stop its siblings.
    for (int i = 0; i < mChildCount; ++i)
        if (const oxSpatial* child = mChildren[size_t(i)].get())
            child->Register(stream);
    stream.leaveNodeLevel();
    return true;
}

void oxNode::Save(oxBaseStream& stream) const
{
    oxSpatial::Save(stream);
    stream.Write(mChildCount);
    // Empty slots are written as null references, which keeps slot positions across a save and
    // load.
    for (int i = 0; i < mChildCount; ++i)
        stream.Write(static_cast<const oxRttiInterface*>(mChildren[size_t(i)].get()));
}

int64_t oxNode::GetDiskUsed(const oxBaseStream& stream) const
{
    // Four bytes for the count and eight per slot, empty or not: three slots add 28.
    return oxSpatial::GetDiskUsed(stream) + 4 + 8 * mChildCount;
}

bool oxNode::Equals(const oxRttiInterface* other) const
{
    if (!other || !other->IsDerived(TYPE) || !oxSpatial::Equals(other))
        return false;
    // Only the number of slots is compared, not the children in them.
    return static_cast<const oxNode*>(other)->mChildCount == mChildCount;
}

bool oxNode::Clone(oxRttiInterface*& target) const
{
    if (!target)
        target = new oxNode;
    else if (!target->IsDerived(TYPE))
        return false;
    if (!oxSpatial::Clone(target))
        return false;
    oxNode* node = static_cast<oxNode*>(target);
    // Cloning onto itself must stop here, or the assignment below would empty this node's own
    // slots.
    if (node == this)
        return true;
    // The target's former children leave its slots: detach them too.
    for (int i = 0; i < node->mChildCount; ++i)
        if (oxSpatial* child = node->mChildren[size_t(i)].get())
            if (child->getParent() == node)
                child->setParent(nullptr);
    // Children are not copied: the target gets the same number of slots, all empty, for the caller
    // to fill.
    node->mChildren.assign(size_t(mChildCount), oxPointer<oxSpatial>());
    node->mChildCount = mChildCount;
    return true;
}

} // namespace ox
