#include "scenegraph/engine/oxEngineInterface.h"

#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/engine/oxRendererInterface.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/meshalgo/oxMeshUtils.h"
#include "scenegraph/nodes/oxSceneGraphVisitor.h"

#include <vector>

namespace ox {

namespace {

bool ignoredHereOrAbove(const oxSpatial* spatial)
{
    for (; spatial; spatial = spatial->getParent())
        if (spatial->isIgnored())
            return true;
    return false;
}

} // namespace

void oxEngineInterface::releaseUselessResources(oxSpatial* node)
{
    if (!node)
        return;
    std::vector<oxGeometry*> geometries;
    oxMeshUtils::GetNodeFunctor<oxGeometry> collect(geometries, true, true);
    oxSceneGraphVisitor(collect).preApply(node);
    for (oxGeometry* geometry : geometries) {
        if (!ignoredHereOrAbove(geometry))
            continue;
        // Not forced: data without a file to read it back from stays, since
        // freeing it would lose the geometry for good.
        if (oxVertexBuffer* vertices = geometry->getVertexBuffer())
            (void)oxRendererInterface::DeleteCPUData(vertices, false);
        if (oxIndexBuffer* indices = geometry->getIndexBuffer())
            (void)oxRendererInterface::DeleteCPUData(indices, false);
    }
}

} // namespace ox
