/*
 * Provides drawing helpers built on the device's virtual load, enable and draw calls, and looks
 * after the table of physical texture ids. The drawBasicGeometry methods run the full cycle for
 * one geometry, and the drawBasicBatch methods repeat it over a list. The two Implementation
 * helpers enable just one of the two buffers and leave it enabled, so their callers handle the
 * rest. Callbacks are optional and surround the draw call itself.
 */
#include "scenegraph/engine/oxHardwareRendererInterface.h"

#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/textures/oxPhysicalTextureId.h"

namespace ox {

oxHardwareRendererInterface::oxHardwareRendererInterface(oxStatisticsCollector* statistics) : mStatistics(statistics)
{
}

oxHardwareRendererInterface::~oxHardwareRendererInterface()
{
    // The derived renderer is already destroyed here, so releasing the ids can no longer reach its
    // overrides. Device work belongs in finalizeHardwareRenderer, before deletion.
    mTextureMap.clear();
}

void oxHardwareRendererInterface::clearOrphanTextures()
{
    for (auto it = mTextureMap.begin(); it != mTextureMap.end();) {
        // A count of 1 is the table's own reference. An id also held by one texture counts 2 and
        // stays; once that texture lets go, the next call erases it. Null entries are kept.
        if (it->second && it->second->GetReferences() == 1)
            it = mTextureMap.erase(it);
        else
            ++it;
    }
}

void oxHardwareRendererInterface::drawBasicGeometry(oxBaseGeometry* geometry)
{
    if (!geometry)
        return;
    oxVertexBuffer* vertices = geometry->getVertexBuffer();
    oxIndexBuffer* indices = geometry->getIndexBuffer();
    // Each buffer is loaded before it is enabled, and the true argument asks for the load at once
    // because the draw follows directly.
    loadGPUData(vertices, true);
    enableVBuffer(vertices);
    loadGPUData(indices, true);
    enableIBuffer(indices);
    drawGeometry(geometry, 1);
    disableVBuffer(vertices);
    disableIBuffer();
}

void oxHardwareRendererInterface::drawBasicGeometry(oxGeometry* geometry, oxOpenGLPassRenderingContext* context,
                                                    unsigned int& counter, DrawCallback before, DrawCallback after,
                                                    oxBatchData* batch)
{
    if (!geometry)
        return;
    oxVertexBuffer* vertices = geometry->getVertexBuffer();
    oxIndexBuffer* indices = geometry->getIndexBuffer();
    loadGPUData(vertices, true);
    enableVBuffer(vertices);
    loadGPUData(indices, true);
    enableIBuffer(indices);
    // Both buffers are enabled by now, so the callback can set up state for this very draw. The
    // counter is passed by reference and changed only by the callbacks.
    if (before)
        before(context, geometry, counter, batch);
    drawGeometry(geometry, 1);
    if (after)
        after(context, geometry, counter, batch);
    disableVBuffer(vertices);
    disableIBuffer();
}

void oxHardwareRendererInterface::drawBasicBatch(const std::vector<oxRenderableSpatial*>& list,
                                                 oxOpenGLPassRenderingContext* context, DrawCallback before,
                                                 DrawCallback after, oxBatchData* batch)
{
    for (oxRenderableSpatial* entry : list) {
        auto* geometry = oxStaticCast<oxGeometry>(entry);
        // Entries that the cast turns into null are passed over, so a mixed list is allowed.
        if (!geometry)
            continue;
        // Restarts for each geometry: the before callback sees 0, and if it increments the
        // counter, the after callback sees 1.
        unsigned int counter = 0;
        drawBasicGeometry(geometry, context, counter, before, after, batch);
    }
}

void oxHardwareRendererInterface::drawBasicBatch(const std::vector<oxGeometry*>& list,
                                                 oxOpenGLPassRenderingContext* context, DrawCallback before,
                                                 DrawCallback after, oxBatchData* batch)
{
    // Null entries need no test here, since drawBasicGeometry returns at once for them.
    for (oxGeometry* geometry : list) {
        unsigned int counter = 0;
        drawBasicGeometry(geometry, context, counter, before, after, batch);
    }
}

void oxHardwareRendererInterface::drawOxGeometryImplementation(oxOpenGLPassRenderingContext* context,
                                                               oxGeometry* geometry, unsigned int& counter,
                                                               DrawCallback before, DrawCallback after,
                                                               oxBatchData* batch)
{
    if (!geometry)
        return;
    // Only the index buffer is switched, so several geometries can be drawn in turn over one
    // enabled vertex buffer.
    enableIBuffer(geometry->getIndexBuffer());
    if (before)
        before(context, geometry, counter, batch);
    drawGeometry(geometry, 1);
    if (after)
        after(context, geometry, counter, batch);
}

void oxHardwareRendererInterface::drawInstancedOxGeometryImplementation(oxOpenGLPassRenderingContext* context,
                                                                        oxGeometry* geometry, unsigned int& counter,
                                                                        DrawCallback before, DrawCallback after,
                                                                        oxBatchData* batch, unsigned int instances)
{
    if (!geometry)
        return;
    enableVBuffer(geometry->getVertexBuffer());
    if (before)
        before(context, geometry, counter, batch);
    // One call covers all instances: with 50 instances, each callback still runs once, not 50
    // times.
    drawGeometry(geometry, instances);
    if (after)
        after(context, geometry, counter, batch);
}

} // namespace ox
