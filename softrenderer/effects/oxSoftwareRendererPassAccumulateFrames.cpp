/*
 * Adds the context's frame buffer to its accumulation buffer under the current frame index, then
 * moves the index on; once the index reaches the frame count, a run changes nothing.
 */
#include "softrenderer/effects/oxSoftwareRendererPassAccumulateFrames.h"

#include "softrenderer/engine/oxSoftwareRenderingContext.h"

namespace ox {

oxSoftwareRendererPassAccumulateFrames::oxSoftwareRendererPassAccumulateFrames(const std::string& name)
    : oxSoftwareRendererPass(name)
{}

oxSoftwareRendererPassAccumulateFrames::~oxSoftwareRendererPassAccumulateFrames() = default;

void oxSoftwareRendererPassAccumulateFrames::run()
{
    if (!context || context->frameIndex >= context->frameCount)
        return;
    mAccumulation.setNoThreads(context->coreNumber);
    mAccumulation.setBuffers(context->frameBuffer, context->accumulationBuffer);
    mAccumulation.addCurrentFrame(context->frameIndex);
    // With a count of 16, index 15 is the last one added.
    ++context->frameIndex;
}

} // namespace ox
