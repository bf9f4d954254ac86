#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/buffers/detail/oxBufferCPURequests.h"
#include "scenegraph/buffers/oxVertexBuffer.h"

namespace ox {

// Frees a vertex buffer's data (only when it can be read back, unless forced).
class OX_SCENEGRAPH_API oxVertexBufferCPUDeleteRequest : public detail::oxBufferCPUDeleteRequest<oxVertexBuffer> {
public:
    using oxBufferCPUDeleteRequest::oxBufferCPUDeleteRequest;
};

} // namespace ox
