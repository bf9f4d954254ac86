/*
 * Walks a scene subtree depth first and appends the geometries it meets to the caller's list, in
 * child order and without checking for duplicates.
 */
#include "kernel/renderer/kydCaptureFunctor.h"

#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/nodes/oxLODNode.h"
#include "scenegraph/nodes/oxNode.h"

namespace kyd {

void kydCaptureFunctor::visit(ox::oxRttiInterface* object)
{
    if (!object)
        return;
    if (auto* geometry = ox::oxStaticCast<ox::oxGeometry>(object)) {
        mTarget.push_back(geometry);
        return;
    }
    // Tested before the group case: a level-of-detail node that is also an oxNode would otherwise
    // add every level.
    if (auto* lod = ox::oxStaticCast<ox::oxLODNode>(object)) {
        ox::oxSpatial* chosen = nullptr;
        lod->computeVisibleLOD(nullptr, &mPolicy, chosen);
        // If no level was chosen, the null check above ends this branch.
        visit(chosen);
        return;
    }
    if (auto* node = ox::oxStaticCast<ox::oxNode>(object))
        for (int i = 0; i < node->getNbChildren(); ++i)
            if (ox::oxSpatial* child = node->getChild(i))
                visit(child);
}

} // namespace kyd
