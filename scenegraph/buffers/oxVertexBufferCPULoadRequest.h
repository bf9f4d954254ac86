#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/buffers/detail/oxBufferCPURequests.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/buffers/oxVertexBufferHandler.h"

namespace ox {

// Reads a vertex buffer's data back from its stream file and hands it to the buffer.
class OX_SCENEGRAPH_API oxVertexBufferCPULoadRequest
    : public detail::oxBufferCPULoadRequest<oxVertexBuffer, oxVertexBufferHandler> {
public:
    using oxBufferCPULoadRequest::oxBufferCPULoadRequest;
};

} // namespace ox
