#include "kernel/renderer/SoftwarePassSceneUpdate.h"

#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "softrenderer/engine/oxSoftwareRenderingContext.h"
#include "softrenderer/engine/srSceneHierarchy.h"
#include "softrenderer/engine/srSceneHierarchyUpdaterInterface.h"

namespace kyd {

SoftwarePassSceneUpdate::SoftwarePassSceneUpdate(const std::string& name) : oxSoftwareRendererPass(name)
{}

SoftwarePassSceneUpdate::~SoftwarePassSceneUpdate() = default;

uint32_t SoftwarePassSceneUpdate::getResourceValidationMask() const
{
    return ox::oxIndexBuffer::GetResourceType() | ox::oxVertexBuffer::GetResourceType();
}

void SoftwarePassSceneUpdate::run()
{
    if (!context || !context->sceneHierarchy)
        return;
    sr::srSceneHierarchyUpdaterInterface* updater = context->hierarchyUpdater;
    if (!updater) {
        // The top-level hierarchy would index the records removed here.
        context->sceneHierarchy->setSceneBVH(nullptr);
        context->sceneHierarchy->editInstances().clear();
        context->sceneHierarchy->editSrcModels().clear();
    } else if (context->sceneChanged || updater->shouldUpdate()) {
        if (!updater->updateSceneHierarchy(*context->sceneHierarchy, context->ghostSceneHierarchy, &mVisibleSet))
            context->frameIndex = 0;
        context->sceneChanged = false;
    }
    updateCutPlanes(context, mCutPlaneRoot);
}

} // namespace kyd
