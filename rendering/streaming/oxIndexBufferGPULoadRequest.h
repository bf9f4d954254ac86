#pragma once

#include "rendering/oxRenderingApi.h"
#include "rendering/streaming/detail/oxBufferGPURequests.h"

#include "scenegraph/buffers/oxIndexBufferCPULoadRequest.h"

namespace ox {

// Reads index-buffer bytes on a worker (or takes those in memory) and
// uploads them on the main thread, in chunks for very large buffers.
class OX_RENDERING_API oxIndexBufferGPULoadRequest
    : public detail::oxBufferGPULoadRequest<oxIndexBuffer, oxIndexBufferCPULoadRequest, oxIndexBufferHandler, false> {
public:
    using oxBufferGPULoadRequest::oxBufferGPULoadRequest;
};

} // namespace ox
