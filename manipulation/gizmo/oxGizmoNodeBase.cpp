/*
 * Uploads generated line geometry to the hardware renderer for the handle sets.
 */
#include "manipulation/gizmo/oxGizmoNodeBase.h"

#include "scenegraph/engine/oxHardwareRendererInterface.h"
#include "scenegraph/engine/oxRendererInterface.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/geometry/oxGeometry.h"

namespace ox {

oxGizmoNodeBase::~oxGizmoNodeBase() = default;

bool oxGizmoNodeBase::PrepareGeneratedPrimitives(const std::vector<oxPointer<oxGeometry>>& geometries)
{
    oxHardwareRendererInterface* renderer = oxRendererInterface::GetHardwareRenderer();
    // Without a renderer there is nothing to upload to, which counts as success.
    if (!renderer)
        return true;
    // Null entries are skipped. A failure stops the loop, and geometries loaded before it are not
    // unloaded.
    for (const oxPointer<oxGeometry>& geometry : geometries) {
        if (!geometry)
            continue;
        if (!renderer->loadGPUData(geometry->getVertexBuffer(), true))
            return false;
        if (!renderer->loadGPUData(geometry->getIndexBuffer(), true))
            return false;
    }
    return true;
}

} // namespace ox
