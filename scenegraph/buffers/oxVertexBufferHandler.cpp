#include "scenegraph/buffers/oxVertexBufferHandler.h"

#include "scenegraph/buffers/oxVertexBuffer.h"

namespace ox {

uint32_t oxVertexBufferHandler::getResourceHandlerType() const
{
    return oxVertexBuffer::GetResourceHandlerType();
}

void oxVertexBufferHandler::setBufferHandler(const oxVertexBuffer& buffer)
{
    setCPUSize(buffer.getCPUSize());
    setGPUSize(buffer.getGPUSize());
    mStreamOffset = buffer.getStreamOffset();
    mResourceFilePath = buffer.getResourceFilePath();
}

} // namespace ox
