#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/resources/oxRequestInterfaceForDynamicResource.h"

#include <cstdint>

namespace ox {

class oxMipMapImage;

// Frees a mip-mapped image's pixels: its own only when they can be read back
// (or forced), those of the further levels in every case.
class OX_SCENEGRAPH_API oxMipMapImageCPUDeleteRequest : public oxRequestInterfaceForDynamicResource {
public:
    oxMipMapImageCPUDeleteRequest();
    oxMipMapImageCPUDeleteRequest(oxMipMapImage* image, oxResourceRequestClientInterface* client);
    oxMipMapImageCPUDeleteRequest(uint64_t resourceId, oxResourceRequestClientInterface* client);

    RequestCompareType compare(oxRequestInterface* queued) override;
    void execute(oxRC_WorkingThreadContext*) override {}
    void cancelRequest() override {}
    bool finalizeRequest(oxEngineInterface*) override;
    bool finalizeDynamicResourceRequest(oxDynamicLoadingResource* resource, bool apply, bool force) override;
};

} // namespace ox
