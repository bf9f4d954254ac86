/*
 * Deleting has no worker step: execute is empty, and the work is done when the request is
 * finalized, first on the GL texture and then, through the inner request, on the image.
 */
#pragma once

#include "rendering/oxRenderingApi.h"

#include "scenegraph/resources/oxRequestInterfaceForDynamicResource.h"

#include <memory>

namespace ox {

class oxTexture;

// Releases a texture's GL texture and lets the image's CPU delete request
// decide about its pixels.
class OX_RENDERING_API oxTextureGPUDeleteRequest : public oxRequestInterfaceForDynamicResource {
public:
    oxTextureGPUDeleteRequest(oxTexture* texture, oxResourceRequestClientInterface* client);
    oxTextureGPUDeleteRequest(uint64_t resourceId, oxResourceRequestClientInterface* client,
                              const oxDynamicLoadingResourceHandler* handler);
    ~oxTextureGPUDeleteRequest() override;

    void execute(oxRC_WorkingThreadContext*) override {}
    RequestCompareType compare(oxRequestInterface* queued) override;
    void cancelRequest() override {}
    bool finalizeRequest(oxEngineInterface* engine) override;
    bool finalizeDynamicResourceRequest(oxDynamicLoadingResource* resource, bool keepCPUData,
                                        bool forceCPUFree) override;

private:
    // Null when the texture or the handler given to the constructor has no image. Finalizing then
    // releases the GL texture alone.
    std::unique_ptr<oxRequestInterfaceForDynamicResource> mInner;
};

} // namespace ox
