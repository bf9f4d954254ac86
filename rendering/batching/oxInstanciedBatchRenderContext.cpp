/*
 * Draws one geometry many times, splitting the instance count into chunks that fit the vertex
 * uniform space. The constructor derives the chunk size from the GL limit; draw activates the
 * shader, binds the geometry's buffers once and then issues one instanced draw per chunk. The
 * batch data object carries each chunk's position to the callbacks, so it is rewritten before
 * every draw call.
 */
#include "rendering/batching/oxInstanciedBatchRenderContext.h"

#include "rendering/batching/detail/oxBatchBinding.h"
#include "rendering/batching/oxInstanciedBatchData.h"
#include "rendering/device/oxGLRenderer.h"
#include "rendering/passes/oxOpenGLPassRenderingContext.h"
#include "rendering/shading/oxShaderMgr.h"

#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/engine/oxRendererInterface.h"
#include "scenegraph/geometry/oxGeometry.h"

#include <GL/glew.h>

#include <algorithm>

namespace ox {

oxInstanciedBatchRenderContext::oxInstanciedBatchRenderContext()
{
    GLint components = 0;
    // Without a current context the query leaves the value at 0.
    glGetIntegerv(GL_MAX_VERTEX_UNIFORM_COMPONENTS, &components);
    // A limit of 4096 components gives 4096 / 32 = 128 instances a chunk.
    mMaxInstancesPerBatch = components > 0 ? uint32_t(components) / kComponentsPerInstance : 0;
}

void oxInstanciedBatchRenderContext::draw(oxOpenGLPassRenderingContext* context, DrawCallback before,
                                          DrawCallback after, oxBatchData* data)
{
    // The cast also gives null when data is null, so both cases end at the check below, before any
    // GL state changes.
    auto* instances = dynamic_cast<oxInstanciedBatchData*>(data);
    oxHardwareRendererInterface* renderer = oxRendererInterface::GetHardwareRenderer();
    oxShaderMgr* shaders = context ? context->mShaderMgr : nullptr;
    if (!instances || !renderer || !shaders)
        return;
    shaders->use(mShader ? mShader : shaders->getDefaultShader());
    shaders->activateCurrent();
    auto* geometry = mObjects.empty() ? nullptr : oxStaticCast<oxGeometry>(mObjects.front());
    oxVertexBuffer* vertices = geometry ? geometry->getVertexBuffer() : nullptr;
    // A vertex buffer with identifier 0 counts as missing. The shader is already active here, so
    // this exit has to deactivate it.
    if (!vertices || !vertices->getIdentifier()) {
        shaders->desactivateCurrent();
        return;
    }
    auto* gl = dynamic_cast<oxGLRenderer*>(renderer);
    detail::bindBatchVertices(renderer, gl, shaders, vertices);
    renderer->enableIBuffer(geometry->getIndexBuffer());

    const uint32_t total = mInstanceNumber;
    // A maximum of 0 (no context at construction) would never finish a
    // chunk: the whole count then goes in one draw, as when it fits.
    const uint32_t maximum = mMaxInstancesPerBatch == 0 ? total : mMaxInstancesPerBatch;
    uint32_t first = 0;
    uint32_t remaining = total;
    do {
        // With 300 instances and a maximum of 128 the chunks are (first 0, 128), (128, 128) and
        // (256, 44). The loop tests at the end, so a count of 0 still makes one call with an empty
        // chunk.
        const uint32_t chunk = std::min(maximum, remaining);
        instances->setInstanceBatchIndex(first);
        instances->setInstanceNumber(chunk);
        // Starts again from 0 for each chunk and is not read afterwards.
        unsigned int counter = 0;
        renderer->drawInstancedOxGeometryImplementation(context, geometry, counter, before, after, data, chunk);
        remaining -= chunk;
        first += chunk;
    } while (remaining > 0);

    detail::unbindBatchBuffers(renderer, gl, vertices);
    shaders->desactivateCurrent();
}

} // namespace ox
