#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/core/oxObject.h"
#include "scenegraph/resources/oxBindable.h"
#include "scenegraph/resources/oxDynamicLoadingResource.h"

namespace ox {

// The GPU texture shared by every texture of one base type over one image.
// Destroying it frees the GPU texture through the release function the
// renderer bound.
class OX_SCENEGRAPH_API oxPhysicalTextureId : public oxObject, public oxBindable, public oxDynamicLoadingResource {
public:
    static const oxRtti TYPE;
    const oxRtti& GetType() const override { return TYPE; }

    oxPhysicalTextureId() = default;
    ~oxPhysicalTextureId() override;

    OX_NO_CONTROLLERS_NO_NAME()

    // oxDynamicLoadingResource
    uint64_t getResourceID() const override { return GetID(); }
    oxDynamicLoadingResourceHandler* createHandler() const override { return nullptr; }
    uint32_t getResourceType() const override { return 0xFFFFFFFFu; }
    uint32_t getResourceHandlerType() const override { return 0xFFFFFFFFu; }
    uint32_t getGPUSize() const override { return 0; }
    bool isGPUResident() const override { return getIdentifier() != nullptr; }
    bool isGPUFreeable() const override { return true; }
    uint32_t getCPUSize() const override { return 0; }
    bool isCPUResident() const override { return false; }
    bool isCPUFreeable() const override { return false; }
    std::string getTypeName() const override { return std::string(); }
};

} // namespace ox
