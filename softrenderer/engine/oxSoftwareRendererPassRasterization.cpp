/*
 * Hands the context's current state to a rasteriser that the pass owns and keeps between frames,
 * then renders. Everything is set again on each run, because
 * oxSoftwareRendererPassSwapGhostBuffers may exchange the context's two hierarchies between runs.
 */
#include "softrenderer/engine/oxSoftwareRendererPassRasterization.h"

#include "softrenderer/engine/oxSoftwareRenderingContext.h"
#include "softrenderer/raster/srRasterizer.h"

#include "scenegraph/engine/oxEngineInterface.h"

namespace ox {

oxSoftwareRendererPassRasterization::oxSoftwareRendererPassRasterization(const std::string& name)
    : oxSoftwareRendererPass(name), mRasterizer(std::make_unique<sr::srRasterizer>())
{}

// Defined here, where srRasterizer is a complete type, as the unique_ptr member needs to delete
// it.
oxSoftwareRendererPassRasterization::~oxSoftwareRendererPassRasterization() = default;

void oxSoftwareRendererPassRasterization::run()
{
    if (!context || !context->sceneHierarchy || !context->drawBuffer || !context->camera)
        return;
    sr::srRasterizer& rasterizer = *mRasterizer;
    // Without an engine to ask, back faces are culled.
    rasterizer.setBackFaceCullingState(context->mEngine ? context->mEngine->getBackFaceCulling() : true);
    rasterizer.setNoThreads(context->coreNumber);
    rasterizer.setCamera(context->camera);
    rasterizer.setSubPixelOffset(context->subPixelOffset);
    rasterizer.setDrawBuffer(context->drawBuffer);
    rasterizer.setSceneHierarchy(context->sceneHierarchy);
    rasterizer.setClipPlanes(context->clipPlanes, context->clipPlaneIds, context->clipPlaneGroupSizes,
                             context->clipPlaneCount, context->clipPlaneGroupCount);
    rasterizer.renderScene();
}

} // namespace ox
