/*
 * Attaches and releases the vertex buffer of a batch's objects, by identifier on a GL renderer and
 * through the general interface otherwise; a null gl selects the second route.
 */
#include "rendering/batching/detail/oxBatchBinding.h"

#include "rendering/device/oxGLRenderer.h"
#include "rendering/shading/oxShaderMgr.h"

#include "scenegraph/buffers/oxVertexBuffer.h"

#include <GL/glew.h>

namespace ox::detail {

void bindBatchVertices(oxHardwareRendererInterface* renderer, oxGLRenderer* gl, oxShaderMgr* shaders,
                       oxVertexBuffer* buffer)
{
    if (!buffer)
        return;
    if (gl) {
        gl->bindVertexBuffer(buffer->getIdentifier());
        gl->enableVBufferStatesOnly(buffer->GetAttributes(), shaders ? shaders->getCurrent() : nullptr, 0);
    } else {
        renderer->enableVBuffer(buffer);
    }
}

void unbindBatchBuffers(oxHardwareRendererInterface* renderer, oxGLRenderer* gl, oxVertexBuffer* buffer)
{
    // The renderer is needed on both routes. The index buffer is released even when no vertex
    // buffer was bound.
    if (buffer)
        renderer->disableVBuffer(buffer);
    if (gl)
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    else
        renderer->disableIBuffer();
}

} // namespace ox::detail
