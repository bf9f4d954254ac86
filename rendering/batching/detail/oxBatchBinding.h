#pragma once

namespace ox {
class oxGLRenderer;
class oxHardwareRendererInterface;
class oxShaderMgr;
class oxVertexBuffer;
} // namespace ox

namespace ox::detail {

// Binds a geometry's uploaded vertices with the attributes the current
// program reads: straight through the GL renderer, or through another
// renderer's own enable.
void bindBatchVertices(oxHardwareRendererInterface* renderer, oxGLRenderer* gl, oxShaderMgr* shaders,
                       oxVertexBuffer* buffer);
// The reverse of bindBatchVertices, index buffer included.
void unbindBatchBuffers(oxHardwareRendererInterface* renderer, oxGLRenderer* gl, oxVertexBuffer* buffer);

} // namespace ox::detail
