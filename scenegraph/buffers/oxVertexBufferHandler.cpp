/*
 * Fills a stream source handler from a vertex buffer and reports that buffer class's handler type
 * as its own.
 */
#include "scenegraph/buffers/oxVertexBufferHandler.h"

#include "scenegraph/buffers/oxVertexBuffer.h"

namespace ox {

oxVertexBufferHandler::oxVertexBufferHandler(const oxVertexBuffer& buffer)
{
    setBufferHandler(buffer);
}

uint32_t oxVertexBufferHandler::getResourceHandlerType() const
{
    return oxVertexBuffer::GetResourceHandlerType();
}

} // namespace ox
