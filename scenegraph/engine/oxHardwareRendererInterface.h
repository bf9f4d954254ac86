#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/core/oxPointer.h"

#include <cstdint>
#include <map>

namespace ox {

class oxDynamicLoadingResource;
class oxPhysicalTextureId;

// The hardware renderer as the scene graph sees it: it drops and uploads GPU
// copies and owns the table of physical texture ids, through which textures
// of one base type over one image share one GPU texture.
class OX_SCENEGRAPH_API oxHardwareRendererInterface {
public:
    using PhysicalTextureTable = std::map<uint64_t, oxPointer<oxPhysicalTextureId>>;

    oxHardwareRendererInterface();
    virtual ~oxHardwareRendererInterface();
    oxHardwareRendererInterface(const oxHardwareRendererInterface&) = delete;
    oxHardwareRendererInterface& operator=(const oxHardwareRendererInterface&) = delete;

    // Start-up and shut-down of the device side; nothing here. The engine
    // that installed a renderer finalises it before deleting it.
    virtual void initializeHardwareRenderer() {}
    virtual void finalizeHardwareRenderer() {}
    virtual bool deleteGPUData(oxDynamicLoadingResource* resource) = 0;
    virtual bool loadGPUData(oxDynamicLoadingResource* resource, bool now) = 0;

    PhysicalTextureTable& editPhysicalTextureIds() { return mPhysicalTextureIds; }
    const PhysicalTextureTable& getPhysicalTextureIds() const { return mPhysicalTextureIds; }

private:
    PhysicalTextureTable mPhysicalTextureIds;
};

} // namespace ox
