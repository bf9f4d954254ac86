/*
 * Hands the context's two draw buffers to the depth-driven blend, the ghost as source and the main
 * one as target, so the result lands in the main buffer; without either, nothing runs.
 */
#include "softrenderer/effects/oxSoftwareRendererPassBlendWithGhost.h"

#include "softrenderer/engine/oxSoftwareRenderingContext.h"

namespace ox {

oxSoftwareRendererPassBlendWithGhost::oxSoftwareRendererPassBlendWithGhost(const std::string& name)
    : oxSoftwareRendererPass(name)
{}

oxSoftwareRendererPassBlendWithGhost::~oxSoftwareRendererPassBlendWithGhost() = default;

void oxSoftwareRendererPassBlendWithGhost::run()
{
    if (!context || !context->drawBuffer || !context->ghostDrawBuffer)
        return;
    mBlending.setBuffers(context->ghostDrawBuffer, context->drawBuffer);
    mBlending.setNoThreads(context->coreNumber);
    mBlending.blendBuffers();
}

} // namespace ox
