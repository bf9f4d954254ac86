#include "scenegraph/nodes/oxLODNode.h"

#include "scenegraph/bounds/oxCuller.h"
#include "scenegraph/stream/oxBaseStream.h"

#include <atomic>
#include <iostream>

namespace ox {

namespace {
// Below 6.06 the record carried a list of switch distances that nothing uses.
constexpr uint32_t kVersion606 = 0x60006;
// Choices are applied by culling walks, which may run on any thread.
std::atomic<uint64_t> gChoiceRevision{1};
} // namespace

OX_IMPLEMENT_RTTI(oxLODNode, "oxCore.oxLODNode", oxNode)
OX_IMPLEMENT_FACTORY(oxLODNode)

oxBaseLODPolicy oxLODNode::mBasePolicy;

oxLODNode::oxLODNode()
{
    // The walk asks the culler's policy each frame.
    markCullingLive();
}

oxLODNode::~oxLODNode() = default;

int oxLODNode::attachChild(oxSpatial*)
{
    std::cerr << "Can't use AttachChild With LOD Nodes, you have to use AttachLODChild instead" << std::endl;
    return -1;
}

void oxLODNode::attachLODChild(int level, oxSpatial* child)
{
    if (level < 0)
        return;
    // Growing first would leave empty slots behind a refused child.
    if (child && child->getParent())
        return;
    if (level >= getNbChildren())
        setNbChildren(level + 1);
    (void)replaceChildAt(level, child);
}

oxPointer<oxSpatial> oxLODNode::removeLODChild(int level)
{
    oxPointer<oxSpatial> child = (level >= 0 && level < getNbChildren()) ? getChild(level) : nullptr;
    if (!child)
        return child;
    child->setDirtyDown(true);
    // The child is still ours here, so its bits climb through this node.
    child->setDirty(SF_WORLD_BOUND, false, false);
    (void)setChild(level, nullptr);
    return child;
}

uint64_t oxLODNode::getChoiceRevision()
{
    return gChoiceRevision.load(std::memory_order_relaxed);
}

void oxLODNode::applyChoice(oxSpatial* chosen)
{
    if (chosen == mCurrentChild)
        return;
    gChoiceRevision.fetch_add(1, std::memory_order_relaxed);
    mCurrentChild = chosen;
    if (chosen) {
        chosen->setDirtyDown(false);
        chosen->setDirty(0, false, false);
        // A policy of the kernel may answer a spatial that is not our child.
        if (chosen->getParent() != this)
            setDirtyUp(chosen->getDirtinessFlags());
    }
}

void oxLODNode::computeVisibleLOD(const oxCamera* camera, const oxLODPolicy* policy, oxSpatial*& out)
{
    out = policy ? policy->selectItem(this, camera) : nullptr;
    applyChoice(out);
}

void oxLODNode::GetVisibleSet(oxCuller& culler, bool noCull, bool flag)
{
    const oxLODPolicy* policy = culler.getLODPolicy();
    if (!policy)
        return;
    oxSpatial* chosen = policy->selectItem(this, culler.GetCamera());
    applyChoice(chosen);
    if (chosen)
        chosen->OnGetVisibleSet(culler, noCull, flag);
}

void oxLODNode::Load(oxBaseStream& stream, oxLink* link)
{
    oxNode::Load(stream, link);
    if (stream.IsVersionAtLeast(kVersion606))
        return;
    int32_t count = 0;
    stream.Read(count);
    if (count <= 0 || !stream.CheckRemaining(count, 4))
        return;
    stream.Skip(uint64_t(count) * 4);
}

void oxLODNode::Link(oxBaseStream& stream, oxLink* link)
{
    oxNode::Link(stream, link);
}

bool oxLODNode::Register(oxBaseStream& stream) const
{
    return oxNode::Register(stream);
}

void oxLODNode::Save(oxBaseStream& stream) const
{
    oxNode::Save(stream);
    if (!stream.IsVersionAtLeast(kVersion606))
        stream.Write(int32_t(0));
}

int64_t oxLODNode::GetDiskUsed(const oxBaseStream& stream) const
{
    return oxNode::GetDiskUsed(stream) + (stream.IsVersionAtLeast(kVersion606) ? 0 : 4);
}

bool oxLODNode::Equals(const oxRttiInterface* other) const
{
    if (!other || !other->IsDerived(TYPE) || !other->IsDerived(oxNode::TYPE))
        return false;
    if (!oxSpatial::Equals(other))
        return false;
    return getNbChildren() == static_cast<const oxLODNode*>(other)->getNbChildren();
}

bool oxLODNode::Clone(oxRttiInterface*& target) const
{
    if (!target)
        target = new oxLODNode;
    else if (!target->IsDerived(TYPE))
        return false;
    return oxNode::Clone(target);
}

} // namespace ox
