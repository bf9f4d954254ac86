/*
 * Keeps an occlusion box equal to its node's world bound, with corners at the centre minus and
 * plus the half extents. hasMoved reads the dirty bits without clearing them, so asking again
 * while they stand recomputes and answers true again.
 */
#include "rendering/occlusion/oxHBZ_AABB_Core.h"

#include "scenegraph/meshalgo/oxMeshUtils.h"

namespace ox {

oxHBZ_AABB_Core::~oxHBZ_AABB_Core() = default;

bool oxHBZ_AABB_Core::hasMoved()
{
    if (!mNode || (mNode->getDirtinessFlags() & kMovedBits) == 0)
        return false;
    updateCorners();
    return true;
}

void oxHBZ_AABB_Core::setNode(oxSpatial* node)
{
    mNode = node;
    updateCorners();
}

void oxHBZ_AABB_Core::updateCorners()
{
    // After clearNode the corners keep their last values.
    if (!mNode)
        return;
    Wm4::Vector3<float> centre;
    Wm4::Vector3<float> half;
    oxMeshUtils::computeAABB(centre, half, mNode->getWorldBound());
    mMin = centre - half;
    mMax = centre + half;
}

} // namespace ox
