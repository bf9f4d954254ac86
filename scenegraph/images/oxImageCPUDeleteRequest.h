#pragma once

#include "scenegraph/buffers/detail/oxBufferCPURequests.h"
#include "scenegraph/images/oxImage.h"

namespace ox {

// Frees an image's pixels (only when they can be read back, unless forced).
class oxImageCPUDeleteRequest : public detail::oxBufferCPUDeleteRequest<oxImage> {
public:
    using oxBufferCPUDeleteRequest::oxBufferCPUDeleteRequest;
};

} // namespace ox
