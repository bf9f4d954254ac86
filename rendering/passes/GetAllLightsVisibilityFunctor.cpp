/*
 * Fills a caller-owned list during a scene walk: acceptObject filters the nodes and onObject
 * appends an entry for those that are lights.
 */
#include "rendering/passes/GetAllLightsVisibilityFunctor.h"

#include "scenegraph/lights/oxLightNode.h"
#include "scenegraph/nodes/oxSpatial.h"

namespace ox {

GetAllLightsVisibilityFunctor::GetAllLightsVisibilityFunctor(oxVisibleLights* lights) : mLights(lights)
{
    // Cleared once per functor, so refilling the same list leaves no duplicates.
    if (mLights)
        mLights->clear();
}

GetAllLightsVisibilityFunctor::~GetAllLightsVisibilityFunctor() = default;

void GetAllLightsVisibilityFunctor::onObject(oxSpatial* spatial)
{
    // The type test is what makes the static_cast below valid.
    if (!spatial || !mLights || !spatial->IsDerived(oxLightNode::TYPE))
        return;
    mLights->push_back({static_cast<oxLightNode*>(spatial)->GetLight(), false});
}

bool GetAllLightsVisibilityFunctor::acceptObject(oxSpatial* spatial)
{
    return spatial && !spatial->isIgnored();
}

} // namespace ox
