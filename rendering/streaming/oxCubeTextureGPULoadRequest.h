/*
 * Declares the request that brings a cube map to the GPU in two steps. execute fills the six face
 * requests on a worker, and finalisation then takes the levels from them, so the faces must stay
 * untouched in between.
 */
#pragma once

#include "rendering/oxRenderingApi.h"

#include "scenegraph/images/oxMipMapImageCPULoadRequest.h"
#include "scenegraph/resources/oxRequestInterfaceForDynamicResource.h"
#include "scenegraph/textures/oxCubeTextureHandler.h"

#include <array>

namespace ox {

class oxCubeTexture;

// Reads the six faces' level chains on a worker and builds the cube map on
// the main thread.
class OX_RENDERING_API oxCubeTextureGPULoadRequest : public oxRequestInterfaceForDynamicResource {
public:
    oxCubeTextureGPULoadRequest(oxCubeTexture* texture, oxResourceRequestClientInterface* client);
    oxCubeTextureGPULoadRequest(uint64_t resourceId, oxResourceRequestClientInterface* client,
                                const oxDynamicLoadingResourceHandler* handler);

    void execute(oxRC_WorkingThreadContext* context) override;
    RequestCompareType compare(oxRequestInterface* queued) override;
    uint64_t getThreadCPUMemoryAllocation() const override { return mHandler.getCPUSize(); }
    void cancelRequest() override {}
    bool finalizeRequest(oxEngineInterface* engine) override;
    bool finalizeDynamicResourceRequest(oxDynamicLoadingResource* resource, bool keepCPUData,
                                        bool forceCPUFree) override;

private:
    std::array<oxMipMapImageCPULoadRequest, 6> mFaces;
    // A copy of the texture's description, so that the upload parameters do not depend on the
    // source handler staying alive. It keeps its defaults when the constructor gets no texture or
    // a handler of another type.
    oxCubeTextureHandler mHandler;
};

} // namespace ox
