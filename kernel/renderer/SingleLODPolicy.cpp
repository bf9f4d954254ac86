#include "kernel/renderer/SingleLODPolicy.h"

#include "scenegraph/nodes/oxLODNode.h"

namespace kyd {

ox::oxSpatial* SingleLODPolicy::selectItem(ox::oxLODNode* node, const ox::oxCamera*) const
{
    if (!node)
        return nullptr;
    // Compared as signed: a target above INT_MAX must not wrap into a valid slot.
    if (int64_t(node->getNbChildren()) > int64_t(mTargetLOD))
        return node->getChild(int(mTargetLOD));
    return nullptr;
}

} // namespace kyd
