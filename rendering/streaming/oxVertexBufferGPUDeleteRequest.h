#pragma once

#include "rendering/oxRenderingApi.h"
#include "rendering/streaming/detail/oxBufferGPURequests.h"

#include "scenegraph/buffers/oxVertexBuffer.h"

namespace ox {

// Releases a vertex buffer's GL buffer on the main thread.
class OX_RENDERING_API oxVertexBufferGPUDeleteRequest : public detail::oxBufferGPUDeleteRequest<oxVertexBuffer, true> {
public:
    using oxBufferGPUDeleteRequest::oxBufferGPUDeleteRequest;
};

} // namespace ox
