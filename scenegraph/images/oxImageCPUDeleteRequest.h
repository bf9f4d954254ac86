#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/buffers/detail/oxBufferCPURequests.h"
#include "scenegraph/images/oxImage.h"

namespace ox {

// Frees an image's pixels (only when they can be read back, unless forced).
class OX_SCENEGRAPH_API oxImageCPUDeleteRequest : public detail::oxBufferCPUDeleteRequest<oxImage> {
public:
    using oxBufferCPUDeleteRequest::oxBufferCPUDeleteRequest;
};

} // namespace ox
