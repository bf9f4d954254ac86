/*
 * Builds an index buffer's read-back description from the buffer itself and reports the buffer
 * class's handler id.
 */
#include "scenegraph/buffers/oxIndexBufferHandler.h"

#include "scenegraph/buffers/oxIndexBuffer.h"

namespace ox {

oxIndexBufferHandler::oxIndexBufferHandler(const oxIndexBuffer& buffer)
{
    setBufferHandler(buffer);
}

uint32_t oxIndexBufferHandler::getResourceHandlerType() const
{
    return oxIndexBuffer::GetResourceHandlerType();
}

} // namespace ox
