/*
 * Walks the visible sets of the engine's producers and loads the resources of each geometry on the
 * spot. With a hardware renderer the resource is handed to it; otherwise a CPU load request is
 * created, executed and finalised in turn. All of it happens inside updateController, so slow
 * loads lengthen the frame.
 */
#include "scenegraph/requests/oxBasicResourceController.h"

#include "scenegraph/engine/oxEngineInterface.h"
#include "scenegraph/engine/oxHardwareRendererInterface.h"
#include "scenegraph/engine/oxRendererInterface.h"
#include "scenegraph/engine/oxVisibleSetProducer.h"
#include "scenegraph/nodes/oxRenderableSpatial.h"
#include "scenegraph/nodes/oxSpatial.h"
#include "scenegraph/resources/oxDynamicLoadingResource.h"
#include "scenegraph/resources/oxRequestInterfaceForDynamicResource.h"

#include <memory>

namespace ox {

void oxBasicResourceController::updateController(oxGenericRenderingContext*)
{
    if (!mEngine)
        return;
    mProducers.clear();
    mEngine->getAllVisibleSetProducers(mProducers);
    std::vector<oxDynamicLoadingResource*> resources;
    for (oxVisibleSetProducer* producer : mProducers) {
        if (!producer)
            continue;
        for (oxRenderableSpatial* geometry : producer->getVisibleSet()) {
            if (!geometry)
                continue;
            resources.clear();
            geometry->getResources(resources);
            for (oxDynamicLoadingResource* resource : resources) {
                if (!resource)
                    continue;
                if (oxHardwareRendererInterface* renderer = oxRendererInterface::GetHardwareRenderer()) {
                    renderer->loadGPUData(resource, true);
                    continue;
                }
                // Skips resources that are controlled or already in CPU memory; without this test
                // resident data would be loaded again on each update.
                if (resource->getResourceState() == oxDynamicLoadingResource::DRS_CONTROLLED ||
                    resource->isCPUResident())
                    continue;
                std::unique_ptr<oxRequestInterfaceForDynamicResource> request(
                    oxDynamicLoadingResource::CreateCPULoadRequest(resource, nullptr));
                if (!request)
                    continue; // no builder registered for its kind
                // The load has to run before its result can be finalised into the resource; the
                // request is destroyed at the end of this iteration.
                request->execute(nullptr);
                request->finalizeDynamicResourceRequest(resource, true, false);
            }
            geometry->setDirty(SF_MATERIAL, false, false);
        }
    }
}

} // namespace ox
