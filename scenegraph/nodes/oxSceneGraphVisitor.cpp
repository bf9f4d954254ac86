/*
 * Recursive scene walk that calls the functor on a node, then on its accepted children.
 */
#include "scenegraph/nodes/oxSceneGraphVisitor.h"

#include "scenegraph/nodes/oxNode.h"

namespace ox {

void oxSceneGraphVisitor::preApply(oxSpatial* spatial)
{
    if (!spatial || !mFunctor.acceptObject(spatial))
        return;
    mFunctor.onObject(spatial);
    // A leaf fails this cast, ending the descent.
    if (oxNode* node = oxStaticCast<oxNode>(spatial))
        for (int i = 0; i < node->getNbChildren(); ++i)
            if (oxSpatial* child = node->getChild(i))
                preApply(child);
}

} // namespace ox
