#pragma once

#include "rendering/oxRenderingApi.h"
#include "rendering/streaming/oxGPULoadListener.h"
#include "scenegraph/requests/oxResourceRequestClientTemplate.h"

namespace ox {

// GPU memory as the request client counts it: a resource weighs its GPU size
// and is resident while its GL object exists; requests are the GPU ones.
struct OX_RENDERING_API oxGPUMemoryPolicy {
    static constexpr int64_t kDefaultBudget = 2097152000; // 2000 MiB

    static int64_t Size(const oxDynamicLoadingResource& resource) { return int64_t(resource.getGPUSize()); }
    static int64_t Size(const oxDynamicLoadingResourceHandler& handler) { return int64_t(handler.getGPUSize()); }
    static bool IsResident(const oxDynamicLoadingResource& resource) { return resource.isGPUResident(); }
    static oxRequestInterfaceForDynamicResource* Load(uint64_t id, oxResourceRequestClientInterface* client,
                                                      const oxDynamicLoadingResourceHandler& handler);
    static oxRequestInterfaceForDynamicResource* Delete(uint64_t id, oxResourceRequestClientInterface* client,
                                                        const oxDynamicLoadingResourceHandler& handler);
    static oxRequestInterfaceForDynamicResource* DeleteNow(oxDynamicLoadingResource* resource,
                                                           oxResourceRequestClientInterface* client);
};

// Keeps the buffers and textures of the visible renderables in GPU memory
// under a budget for the OpenGL engine. The kernel creates it with false and
// hands it to the resource controller.
class OX_RENDERING_API oxCoreResourceRequestClient : public oxResourceRequestClientTemplate<oxGPUMemoryPolicy>,
                                                     public oxGPULoadListener {
public:
    explicit oxCoreResourceRequestClient(bool purgeEmptiesVisibleSets = false);
    ~oxCoreResourceRequestClient() override;

    // What the GPU requests report reaches the client's registries.
    void mainthread_onLoadWithoutUpload(uint64_t resourceId) override
    {
        oxResourceRequestClientTemplate::mainthread_onLoadWithoutUpload(resourceId);
    }
    void mainthread_onTextureResidencyChanged(uint64_t resourceId) override
    {
        oxResourceRequestClientTemplate::mainthread_onTextureResidencyChanged(resourceId);
    }

    void setMaxGPUMemory(int64_t bytes) { setMaxMemory(bytes); }
    oxSpatial* getScene(oxEngineInterface* engine) const { return engine ? engine->getScene() : nullptr; }
};

} // namespace ox
