#pragma once

#include "rendering/oxRenderingApi.h"

#include "scenegraph/resources/oxRequestInterfaceForDynamicResource.h"
#include "scenegraph/textures/oxTextureHandler.h"

#include <memory>

namespace ox {

class oxTexture;

// Reads a texture's image through the image's own CPU request on a worker
// and creates the GL texture from it on the main thread.
class OX_RENDERING_API oxTextureGPULoadRequest : public oxRequestInterfaceForDynamicResource {
public:
    oxTextureGPULoadRequest(oxTexture* texture, oxResourceRequestClientInterface* client);
    oxTextureGPULoadRequest(uint64_t resourceId, oxResourceRequestClientInterface* client,
                            const oxDynamicLoadingResourceHandler* handler);
    ~oxTextureGPULoadRequest() override;

    void execute(oxRC_WorkingThreadContext* context) override;
    RequestCompareType compare(oxRequestInterface* queued) override;
    uint64_t getThreadCPUMemoryAllocation() const override;
    void cancelRequest() override {}
    bool finalizeRequest(oxEngineInterface* engine) override;
    bool finalizeDynamicResourceRequest(oxDynamicLoadingResource* resource, bool keepCPUData,
                                        bool forceCPUFree) override;

    const oxTextureHandler& getHandler() const { return mHandler; }
    bool hasInnerRequest() const { return mInner != nullptr; }

private:
    std::unique_ptr<oxRequestInterfaceForDynamicResource> mInner;
    oxTextureHandler mHandler;
};

} // namespace ox
