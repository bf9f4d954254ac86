#pragma once

#include "scenegraph/engine/oxRendererInterface.h"
#include "scenegraph/resources/oxDynamicLoadingResource.h"

namespace ox::detail {

// Makes a resource's CPU copy present for the lifetime of the lease; a copy
// loaded by the lease is freed again at its end (unless the resource
// controller took the resource over meanwhile, which DeleteCPUData checks).
class oxCPUDataLease {
public:
    explicit oxCPUDataLease(oxDynamicLoadingResource* resource) : mResource(resource)
    {
        if (mResource && !mResource->isCPUResident()) {
            oxRendererInterface::LoadCPUData(mResource);
            mLoadedHere = mResource->isCPUResident();
        }
    }
    ~oxCPUDataLease()
    {
        if (mLoadedHere)
            oxRendererInterface::DeleteCPUData(mResource, false);
    }
    oxCPUDataLease(const oxCPUDataLease&) = delete;
    oxCPUDataLease& operator=(const oxCPUDataLease&) = delete;

    bool loadedHere() const { return mLoadedHere; }

private:
    oxDynamicLoadingResource* mResource = nullptr;
    bool mLoadedHere = false;
};

} // namespace ox::detail
