/*
 * Brings the flattened scene up to date before the other passes read it. The hierarchy is rebuilt
 * only on a change or at the updater's request, and emptied when there is no updater, while the
 * cut planes are gathered on every run that has a hierarchy.
 */
#include "softrenderer/engine/oxSoftwareRendererPassSceneUpdate.h"

#include "softrenderer/engine/oxSoftwareRenderingContext.h"
#include "softrenderer/engine/srSceneHierarchy.h"
#include "softrenderer/engine/srSceneHierarchyUpdaterInterface.h"

#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/nodes/oxScene.h"

namespace ox {

oxSoftwareRendererPassSceneUpdate::oxSoftwareRendererPassSceneUpdate(const std::string& name)
    : oxSoftwareRendererPass(name)
{}

oxSoftwareRendererPassSceneUpdate::~oxSoftwareRendererPassSceneUpdate() = default;

uint32_t oxSoftwareRendererPassSceneUpdate::getResourceValidationMask() const
{
    return oxIndexBuffer::GetResourceType() | oxVertexBuffer::GetResourceType();
}

void oxSoftwareRendererPassSceneUpdate::run()
{
    if (!context || !context->sceneHierarchy)
        return;
    sr::srSceneHierarchyUpdaterInterface* updater = context->hierarchyUpdater;
    if (!updater) {
        // The instance hierarchy would index the records removed here.
        context->sceneHierarchy->setSceneBVH(nullptr);
        context->sceneHierarchy->editInstances().clear();
        context->sceneHierarchy->editSrcModels().clear();
    } else if (context->sceneChanged || updater->shouldUpdate()) {
        // A false result restarts the average; the buffer pass then reads index 0 and picks the
        // pixel centre.
        if (!updater->updateSceneHierarchy(*context->sceneHierarchy, context->ghostSceneHierarchy, &mVisibleSet))
            context->frameIndex = 0;
        // Cleared whatever the result, so the next rebuild waits for a new change or for
        // shouldUpdate().
        context->sceneChanged = false;
    }
    updateCutPlanes(context, cutPlaneRoot());
}

oxSpatial* oxSoftwareRendererPassSceneUpdate::cutPlaneRoot() const
{
    return context ? context->scene : nullptr;
}

} // namespace ox
