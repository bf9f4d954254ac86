#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/buffers/detail/oxBufferCPURequests.h"
#include "scenegraph/images/oxImage.h"
#include "scenegraph/images/oxImageHandler.h"

namespace ox {

// Reads an image's pixels back from its stream file (with the image's 4
// spare bytes) and hands them to the image.
class OX_SCENEGRAPH_API oxImageCPULoadRequest : public detail::oxBufferCPULoadRequest<oxImage, oxImageHandler, 4> {
public:
    using oxBufferCPULoadRequest::oxBufferCPULoadRequest;
};

} // namespace ox
