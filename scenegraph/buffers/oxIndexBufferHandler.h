#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/buffers/detail/oxBufferCPURequests.h"

namespace ox {

class oxIndexBuffer;

// What a CPU request needs to read an index buffer back: its size and where
// its entries lie in which stream file.
class OX_SCENEGRAPH_API oxIndexBufferHandler : public detail::oxStreamSourceHandler<oxIndexBuffer> {
public:
    oxIndexBufferHandler() = default;
    explicit oxIndexBufferHandler(const oxIndexBuffer& buffer);

    uint32_t getResourceHandlerType() const override;

    using oxStreamSourceHandler::setBufferHandler;
    void setBufferHandler(const oxIndexBufferHandler& other) { *this = other; }
};

} // namespace ox
