#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/buffers/detail/oxBufferCPURequests.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxIndexBufferHandler.h"

namespace ox {

// Reads an index buffer's data back from its stream file and hands it to the buffer.
class OX_SCENEGRAPH_API oxIndexBufferCPULoadRequest
    : public detail::oxBufferCPULoadRequest<oxIndexBuffer, oxIndexBufferHandler> {
public:
    using oxBufferCPULoadRequest::oxBufferCPULoadRequest;
};

} // namespace ox
