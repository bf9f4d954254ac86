#include "scenegraph/buffers/oxIndexBufferHandler.h"

#include "scenegraph/buffers/oxIndexBuffer.h"

namespace ox {

uint32_t oxIndexBufferHandler::getResourceHandlerType() const
{
    return oxIndexBuffer::GetResourceHandlerType();
}

void oxIndexBufferHandler::setBufferHandler(const oxIndexBuffer& buffer)
{
    setCPUSize(buffer.getCPUSize());
    setGPUSize(buffer.getGPUSize());
    mStreamOffset = buffer.getStreamOffset();
    mResourceFilePath = buffer.getResourceFilePath();
}

} // namespace ox
