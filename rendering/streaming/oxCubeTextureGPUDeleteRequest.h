/*
 * Declares the request that takes a cube map off the GPU. It has no worker part: the work is done
 * in finalisation, where finalizeRequest looks the live texture up by id and passes it on.
 */
#pragma once

#include "rendering/oxRenderingApi.h"

#include "scenegraph/images/oxMipMapImageCPUDeleteRequest.h"
#include "scenegraph/resources/oxRequestInterfaceForDynamicResource.h"

#include <array>

namespace ox {

// Releases a cube map and lets each face's CPU delete request decide about
// its levels.
class OX_RENDERING_API oxCubeTextureGPUDeleteRequest : public oxRequestInterfaceForDynamicResource {
public:
    oxCubeTextureGPUDeleteRequest(uint64_t resourceId, oxResourceRequestClientInterface* client);

    void execute(oxRC_WorkingThreadContext*) override {}
    RequestCompareType compare(oxRequestInterface* queued) override;
    void cancelRequest() override {}
    bool finalizeRequest(oxEngineInterface* engine) override;
    bool finalizeDynamicResourceRequest(oxDynamicLoadingResource* resource, bool keepCPUData,
                                        bool forceCPUFree) override;

private:
    // Entry i acts on face i. These get no handler beforehand, only the face's image at
    // finalisation.
    std::array<oxMipMapImageCPUDeleteRequest, 6> mFaces;
};

} // namespace ox
