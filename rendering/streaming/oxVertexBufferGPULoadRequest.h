#pragma once

#include "rendering/oxRenderingApi.h"
#include "rendering/streaming/detail/oxBufferGPURequests.h"

#include "scenegraph/buffers/oxVertexBufferCPULoadRequest.h"

namespace ox {

// Reads vertex-buffer bytes on a worker (or takes those in memory) and
// uploads them on the main thread, in chunks for very large buffers.
class OX_RENDERING_API oxVertexBufferGPULoadRequest
    : public detail::oxBufferGPULoadRequest<oxVertexBuffer, oxVertexBufferCPULoadRequest, oxVertexBufferHandler, true> {
public:
    using oxBufferGPULoadRequest::oxBufferGPULoadRequest;
};

} // namespace ox
