/*
 * Loads CPU data on construction if it is not resident and remembers whether that worked; the
 * resource is held by plain pointer and must outlive the guard.
 */
#include "scenegraph/textures/oxDataLoader.h"

#include "scenegraph/engine/oxRendererInterface.h"
#include "scenegraph/resources/oxDynamicLoadingResource.h"

namespace ox {

oxDataLoader::oxDataLoader(oxDynamicLoadingResource* resource) : mResource(resource)
{
    if (mResource && !mResource->isCPUResident()) {
        oxRendererInterface::LoadCPUData(mResource);
        mLoaded = mResource->isCPUResident();
    }
}

oxDataLoader::~oxDataLoader()
{
    if (mLoaded)
        oxRendererInterface::DeleteCPUData(mResource, false);
}

} // namespace ox
