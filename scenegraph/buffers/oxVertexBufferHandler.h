#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/buffers/detail/oxBufferCPURequests.h"

namespace ox {

class oxVertexBuffer;

// What a CPU request needs to read a vertex buffer back: its size and where
// its data block lies in which stream file.
class OX_SCENEGRAPH_API oxVertexBufferHandler : public detail::oxStreamSourceHandler<oxVertexBuffer> {
public:
    oxVertexBufferHandler() = default;
    explicit oxVertexBufferHandler(const oxVertexBuffer& buffer);

    uint32_t getResourceHandlerType() const override;

    using oxStreamSourceHandler::setBufferHandler;
    void setBufferHandler(const oxVertexBufferHandler& other) { *this = other; }
};

} // namespace ox
