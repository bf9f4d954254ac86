/*
 * Streams, compares and clones a node whose own persistent state is one path, with the oxNode part
 * handled first in each operation.
 */
#include "scenegraph/nodes/oxXRefNode.h"

#include "scenegraph/stream/oxBaseStream.h"

namespace ox {

OX_IMPLEMENT_RTTI(oxXRefNode, "oxCore.oxXRefNode", oxNode)
OX_IMPLEMENT_FACTORY(oxXRefNode)

oxXRefNode::oxXRefNode() = default;

oxXRefNode::~oxXRefNode() = default;

void oxXRefNode::Load(oxBaseStream& stream, oxLink* link)
{
    // Same order as Save: base data first, then the path, or the stream would be misread.
    oxNode::Load(stream, link);
    stream.Read(mUtf8FilePath);
}

void oxXRefNode::Save(oxBaseStream& stream) const
{
    oxNode::Save(stream);
    stream.Write(mUtf8FilePath);
}

int64_t oxXRefNode::GetDiskUsed(const oxBaseStream& stream) const
{
    return oxNode::GetDiskUsed(stream) + 4 + int64_t(mUtf8FilePath.size());
}

bool oxXRefNode::Equals(const oxRttiInterface* other) const
{
    if (!other || !other->IsDerived(TYPE) || !oxNode::Equals(other))
        return false;
    return mUtf8FilePath == static_cast<const oxXRefNode*>(other)->mUtf8FilePath;
}

bool oxXRefNode::Clone(oxRttiInterface*& target) const
{
    // A null target receives a new node; a given one must be an oxXRefNode or derived from it.
    if (!target)
        target = new oxXRefNode;
    else if (!target->IsDerived(TYPE))
        return false;
    if (!oxNode::Clone(target))
        return false;
    static_cast<oxXRefNode*>(target)->mUtf8FilePath = mUtf8FilePath;
    return true;
}

} // namespace ox
