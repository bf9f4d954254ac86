#pragma once

#include "scenegraph/buffers/detail/oxBufferCPURequests.h"
#include "scenegraph/buffers/oxIndexBuffer.h"

namespace ox {

// Frees an index buffer's data (only when it can be read back, unless forced).
class oxIndexBufferCPUDeleteRequest : public detail::oxBufferCPUDeleteRequest<oxIndexBuffer> {
public:
    using oxBufferCPUDeleteRequest::oxBufferCPUDeleteRequest;
};

} // namespace ox
