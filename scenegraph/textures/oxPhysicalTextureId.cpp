/*
 * Ends the GPU texture's life with its id; without a bound release function nothing is freed.
 */
#include "scenegraph/textures/oxPhysicalTextureId.h"

namespace ox {

const oxRtti oxPhysicalTextureId::TYPE("oxCore.oxPhysicalTextureId", &oxObject::TYPE);

oxPhysicalTextureId::~oxPhysicalTextureId()
{
    if (getReleaseFunction())
        release();
}

} // namespace ox
