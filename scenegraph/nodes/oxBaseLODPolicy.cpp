#include "scenegraph/nodes/oxBaseLODPolicy.h"

#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/nodes/oxLODNode.h"

#include <cmath>

namespace ox {

oxSpatial* oxBaseLODPolicy::selectItem(oxLODNode* node, const oxCamera* camera) const
{
    if (!node || !camera)
        return nullptr;
    const int n = node->getNbChildren();
    if (n <= 0)
        return nullptr;
    const float d = (node->getWorldBound().getCenter() - camera->GetLocation()).Length();
    const float level = d / camera->GetDMax() * float(n);
    // A zero or negative far distance, or a bound with NaN in it, gives a
    // quotient no int holds: such a node shows nothing rather than relying on
    // an undefined conversion.
    if (!std::isfinite(level) || level < 0.0f)
        return nullptr;
    const int index = level >= float(n - 1) ? n - 1 : int(level);
    return node->getChild(index);
}

} // namespace ox
