#include "kernel/renderer/oxDMRenderer.h"

namespace kyd {

void oxDMRenderer::setBackgroundColor(const Wm4::ColorRGBA& color)
{
    // The passes read the colour when they clear the frame; the hidden and
    // ghosted spaces paint a background of their own and take it back when
    // the view returns to the normal space.
    mBackgroundColor = color;
}

void oxDMRenderer::setupResourceController(uint64_t, uint64_t gpuBytes)
{
    mGPUBudget = gpuBytes;
    mHasGPUBudget = true;
}

} // namespace kyd
