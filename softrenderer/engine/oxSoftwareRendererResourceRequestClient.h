#pragma once

#include "softrenderer/oxSoftwareRendererApi.h"

#include "scenegraph/requests/oxResourceRequestClientTemplate.h"

namespace ox {

// Main memory as the software renderer's client counts it: a resource weighs
// its CPU size and is resident while its data is in memory; requests are the
// CPU ones. A load the controller drops or that fails is asked for again.
struct OX_SOFTWARERENDERER_API oxCPUMemoryPolicy {
    static constexpr int64_t kDefaultBudget = 2097152000; // 2000 MiB
    static constexpr uint32_t kResidentFlag = oxCoreResourceRequestInterface::oxSharedInfos::CPU_RESIDENT;
    static constexpr bool kRecheckBookedLoads = true;
    // The scene-update pass publishes its visible set while the frame draws:
    // a part hidden or shown again is seen by the walk of the frame after.
    static constexpr bool kWalkAfterChange = true;

    static int64_t Size(const oxDynamicLoadingResource& resource) { return int64_t(resource.getCPUSize()); }
    static int64_t Size(const oxDynamicLoadingResourceHandler& handler) { return int64_t(handler.getCPUSize()); }
    static bool IsResident(const oxDynamicLoadingResource& resource) { return resource.isCPUResident(); }
    // Null, with a log record, when no CPU request can be built for the resource.
    static oxRequestInterfaceForDynamicResource* Load(uint64_t id, oxResourceRequestClientInterface* client,
                                                      const oxDynamicLoadingResourceHandler& handler);
    static oxRequestInterfaceForDynamicResource* Delete(uint64_t id, oxResourceRequestClientInterface* client,
                                                        const oxDynamicLoadingResourceHandler& handler);
    static oxRequestInterfaceForDynamicResource* DeleteNow(oxDynamicLoadingResource* resource,
                                                           oxResourceRequestClientInterface* client);
};

// Keeps the vertex and index buffers of what the software engine shows in
// main memory under a byte budget. The GUI thread only tries the client's
// lock; the resource controller's scheduler thread builds the requests.
class OX_SOFTWARERENDERER_API oxSoftwareRendererResourceRequestClient
    : public oxResourceRequestClientTemplate<oxCPUMemoryPolicy> {
public:
    explicit oxSoftwareRendererResourceRequestClient(bool purgeEmptiesVisibleSets = false);
    ~oxSoftwareRendererResourceRequestClient() override;

    void setMaxCPUMemory(int64_t bytes) { setMaxMemory(bytes); }
    oxSpatial* getScene(oxEngineInterface* engine) const { return engine ? engine->getScene() : nullptr; }
};

} // namespace ox
