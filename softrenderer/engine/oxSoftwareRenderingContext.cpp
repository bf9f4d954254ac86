/*
 * Creates and destroys the buffers a software rendering context owns: the draw, frame and
 * accumulation buffers are made with the context, while the ghost draw buffer starts out null.
 */
#include "softrenderer/engine/oxSoftwareRenderingContext.h"

#include "softrenderer/raster/srColorBuffer.h"
#include "softrenderer/raster/srDrawBuffer.h"

#include <memory>

namespace ox {

oxSoftwareRenderingContext::oxSoftwareRenderingContext(oxEngineInterface* engine)
{
    mEngine = engine;
    // Built whole before any is stored, so a failed allocation leaks none.
    auto draw = std::make_unique<sr::srDrawBuffer>();
    auto frame = std::make_unique<sr::srColorBuffer>();
    auto accumulation = std::make_unique<sr::srColorBuffer>();
    // release() cannot throw, so from here all three buffers pass to the raw members together.
    drawBuffer = draw.release();
    frameBuffer = frame.release();
    accumulationBuffer = accumulation.release();
}

oxSoftwareRenderingContext::~oxSoftwareRenderingContext()
{
    delete accumulationBuffer;
    delete frameBuffer;
    delete drawBuffer;
    // Still null if no ghost buffer was ever set, which delete accepts.
    delete ghostDrawBuffer;
}

} // namespace ox
