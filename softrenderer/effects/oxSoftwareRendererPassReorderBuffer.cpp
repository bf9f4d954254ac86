/*
 * Converts the context's tiled draw buffer into its frame buffer, shifted by the viewport origin
 * asked of the engine; without an engine the origin stays (0, 0).
 */
#include "softrenderer/effects/oxSoftwareRendererPassReorderBuffer.h"

#include "softrenderer/engine/oxSoftwareRenderingContext.h"

#include "scenegraph/engine/oxEngineInterface.h"

#include <algorithm>

namespace ox {

oxSoftwareRendererPassReorderBuffer::oxSoftwareRendererPassReorderBuffer(const std::string& name)
    : oxSoftwareRendererPass(name)
{}

oxSoftwareRendererPassReorderBuffer::~oxSoftwareRendererPassReorderBuffer() = default;

void oxSoftwareRendererPassReorderBuffer::run()
{
    if (!context)
        return;
    Wm4::Vector2<int> origin(0, 0);
    Wm4::Vector2<int> size(0, 0);
    // The viewport size is fetched but not used: the converter takes the picture's extent from the
    // draw buffer.
    if (const oxEngineInterface* engine = context->mEngine)
        engine->getViewport(origin, size);
    // A core number of 0 becomes 1, and 16 becomes 8.
    mConverter.setNoThreads(std::clamp(context->coreNumber, 1u, 8u));
    // A negative origin would wrap to a huge offset: the picture then starts
    // at the edge instead.
    mConverter.setBuffers(context->drawBuffer, context->frameBuffer, unsigned(std::max(origin[0], 0)),
                          unsigned(std::max(origin[1], 0)));
    mConverter.convertBufferOrdering();
}

} // namespace ox
