/*
 * Copies the context's camera, draw buffer, thread count and sub-pixel offset into the contouring
 * helper and draws the lines; mode 2 leaves before that, with the helper's settings untouched.
 */
#include "softrenderer/effects/oxSoftwareRendererPassGeometryContouring.h"

#include "softrenderer/engine/oxSoftwareRenderingContext.h"

namespace ox {

oxSoftwareRendererPassGeometryContouring::oxSoftwareRendererPassGeometryContouring(const std::string& name)
    : oxSoftwareRendererPass(name)
{}

oxSoftwareRendererPassGeometryContouring::~oxSoftwareRendererPassGeometryContouring() = default;

void oxSoftwareRendererPassGeometryContouring::run()
{
    if (!context)
        return;
    // Mode values map one to one onto the helper's; the crease angle is passed in both drawing
    // modes.
    if (mRenderingMode == 0)
        mContouring.setContouringMode(0);
    else if (mRenderingMode == 1)
        mContouring.setContouringMode(1);
    else if (mRenderingMode == 2)
        return;
    mContouring.setCamera(context->camera);
    mContouring.setDrawBuffer(context->drawBuffer);
    mContouring.setNoThreads(context->coreNumber);
    mContouring.setSubPixelOffset(context->subPixelOffset);
    mContouring.setCreaseAngleThresholdInDegrees(mCreaseAngle);
    mContouring.computeContouring();
}

} // namespace ox
