/*
 * Recurses through a scene tree and calls the functor on the children first, then on their parent.
 */
#include "scenegraph/nodes/oxSceneGraphUpdateVisitor.h"

#include "scenegraph/nodes/oxNode.h"

namespace ox {

void oxSceneGraphUpdateVisitor::postApply(oxSpatial*& spatial)
{
    // A refusal here skips the whole subtree, descendants included.
    if (!mFunctor.acceptObject(spatial))
        return;
    if (oxNode* node = oxStaticCast<oxNode>(spatial)) {
        for (int i = 0; i < node->getNbChildren(); ++i) {
            if (oxSpatial* child = node->getChild(i)) {
                oxSpatial* local = child;
                postApply(local);
            }
        }
    }
    mFunctor.onObject(spatial);
}

} // namespace ox
