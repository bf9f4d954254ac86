/*
 * Forwards start-up and shut-down to the installed hardware renderer, and loads or drops a
 * resource's CPU data on the calling thread. Both data methods build a request, complete it before
 * returning and answer RC_DONE on every path.
 */
#include "scenegraph/engine/oxRendererInterface.h"

#include "scenegraph/engine/oxHardwareRendererInterface.h"
#include "scenegraph/resources/oxDynamicLoadingResource.h"
#include "scenegraph/resources/oxRequestInterfaceForDynamicResource.h"

#include <memory>

namespace ox {

// While this is null, InitializeRenderer and FinalizeRenderer do nothing.
oxHardwareRendererInterface* oxRendererInterface::msHardwareRenderer = nullptr;

void oxRendererInterface::InitializeRenderer()
{
    if (msHardwareRenderer)
        msHardwareRenderer->initializeHardwareRenderer();
}

void oxRendererInterface::FinalizeRenderer()
{
    if (msHardwareRenderer)
        msHardwareRenderer->finalizeHardwareRenderer();
}

oxDynamicLoadingResourceHandler::ReturnCode oxRendererInterface::LoadCPUData(oxDynamicLoadingResource* resource)
{
    // The null test comes first because the others dereference the resource. Controlled resources
    // are left alone, and resident ones need no second load.
    if (!resource || resource->getResourceState() == oxDynamicLoadingResource::DRS_CONTROLLED ||
        resource->isCPUResident())
        return oxDynamicLoadingResourceHandler::RC_DONE;
    std::unique_ptr<oxRequestInterfaceForDynamicResource> request(
        oxDynamicLoadingResource::CreateCPULoadRequest(resource, nullptr));
    // Having no request also counts as done, so RC_DONE does not prove that the data is resident;
    // isCPUResident tells.
    if (!request)
        return oxDynamicLoadingResourceHandler::RC_DONE;
    request->execute(nullptr);
    request->finalizeDynamicResourceRequest(resource, true, false);
    return oxDynamicLoadingResourceHandler::RC_DONE;
}

oxDynamicLoadingResourceHandler::ReturnCode oxRendererInterface::DeleteCPUData(oxDynamicLoadingResource* resource,
                                                                               bool force)
{
    if (!resource || resource->getResourceState() == oxDynamicLoadingResource::DRS_CONTROLLED ||
        !resource->isCPUResident())
        return oxDynamicLoadingResourceHandler::RC_DONE;
    std::unique_ptr<oxRequestInterfaceForDynamicResource> request(
        oxDynamicLoadingResource::CreateCPUDeleteRequest(resource, nullptr));
    // Unlike loading, deletion has no execute step: finalising the request is all that happens,
    // with force passed on.
    if (request)
        request->finalizeDynamicResourceRequest(resource, false, force);
    return oxDynamicLoadingResourceHandler::RC_DONE;
}

} // namespace ox
