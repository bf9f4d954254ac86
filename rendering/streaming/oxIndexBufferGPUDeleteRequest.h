#pragma once

#include "rendering/oxRenderingApi.h"
#include "rendering/streaming/detail/oxBufferGPURequests.h"

#include "scenegraph/buffers/oxIndexBuffer.h"

namespace ox {

// Releases a index buffer's GL buffer on the main thread.
class OX_RENDERING_API oxIndexBufferGPUDeleteRequest : public detail::oxBufferGPUDeleteRequest<oxIndexBuffer, false> {
public:
    using oxBufferGPUDeleteRequest::oxBufferGPUDeleteRequest;
};

} // namespace ox
