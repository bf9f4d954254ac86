#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/buffers/detail/oxBufferCPURequests.h"
#include "scenegraph/buffers/oxIndexBuffer.h"

namespace ox {

// Frees an index buffer's data (only when it can be read back, unless forced).
class OX_SCENEGRAPH_API oxIndexBufferCPUDeleteRequest : public detail::oxBufferCPUDeleteRequest<oxIndexBuffer> {
public:
    using oxBufferCPUDeleteRequest::oxBufferCPUDeleteRequest;
};

} // namespace ox
