#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include <cstdint>

namespace ox {

// A self-contained description of a resource's data (sizes, stream source)
// that a request carries to a worker thread, so that the worker never touches
// the resource itself.
class OX_SCENEGRAPH_API oxDynamicLoadingResourceHandler {
public:
    // Result of the immediate load and delete entry points.
    enum ReturnCode : int32_t {
        RC_DONE = 0,
    };

    oxDynamicLoadingResourceHandler() = default;
    virtual ~oxDynamicLoadingResourceHandler() = default;

    // A new copy owned by the caller; null for handlers that cannot be copied.
    virtual oxDynamicLoadingResourceHandler* clone() const { return nullptr; }
    virtual uint32_t getResourceHandlerType() const = 0;

    uint64_t getCPUSize() const { return mCpuSize; }
    uint64_t getGPUSize() const { return mGpuSize; }
    void setCPUSize(uint64_t size) { mCpuSize = size; }
    void setGPUSize(uint64_t size) { mGpuSize = size; }

protected:
    oxDynamicLoadingResourceHandler(const oxDynamicLoadingResourceHandler&) = default;
    oxDynamicLoadingResourceHandler& operator=(const oxDynamicLoadingResourceHandler&) = default;

private:
    uint64_t mCpuSize = 0;
    uint64_t mGpuSize = 0;
};

} // namespace ox
