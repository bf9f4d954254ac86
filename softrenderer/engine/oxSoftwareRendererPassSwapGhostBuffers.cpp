#include "softrenderer/engine/oxSoftwareRendererPassSwapGhostBuffers.h"

#include "softrenderer/engine/oxSoftwareRenderingContext.h"
#include "softrenderer/raster/srDrawBuffer.h"

#include <utility>

namespace ox {

oxSoftwareRendererPassSwapGhostBuffers::oxSoftwareRendererPassSwapGhostBuffers(const std::string& name)
    : oxSoftwareRendererPass(name)
{}

oxSoftwareRendererPassSwapGhostBuffers::~oxSoftwareRendererPassSwapGhostBuffers() = default;

void oxSoftwareRendererPassSwapGhostBuffers::run()
{
    if (!context || !context->drawBuffer || !context->ghostDrawBuffer || !context->ghostSceneHierarchy)
        return;
    // Buffers of different sizes are left alone: exchanging them would hand
    // the rasteriser planes that do not match its tiles.
    if (!context->drawBuffer->swapDepthAndColor(*context->ghostDrawBuffer))
        return;
    std::swap(context->sceneHierarchy, context->ghostSceneHierarchy);
}

} // namespace ox
