/*
 * Keeps the viewport that the passes read in step with the one GL draws to, through setViewport.
 * The special members are defaulted here because oxCubeTexture, held by an oxPointer member, is
 * only forward declared in the header.
 */
#include "rendering/passes/oxOpenGLPassRenderingContext.h"

#include "rendering/device/oxGLRenderer.h"

#include "scenegraph/engine/oxRendererInterface.h"
#include "scenegraph/textures/oxCubeTexture.h"

namespace ox {

oxOpenGLPassRenderingContext::oxOpenGLPassRenderingContext() = default;

oxOpenGLPassRenderingContext::oxOpenGLPassRenderingContext(const oxOpenGLPassRenderingContext& other) = default;

oxOpenGLPassRenderingContext&
oxOpenGLPassRenderingContext::operator=(const oxOpenGLPassRenderingContext& other) = default;

oxOpenGLPassRenderingContext::~oxOpenGLPassRenderingContext() = default;

void oxOpenGLPassRenderingContext::setViewport(const Wm4::Vector2<int>& size, bool linkedToRenderer,
                                               const Wm4::Vector2<int>& origin)
{
    mViewportLinked = linkedToRenderer;
    mViewportOrigin = origin;
    mViewportSize = size;
    // An 800 by 600 viewport stores (0.00125, 0.00167), the step of one pixel in texture
    // coordinates.
    mViewportSizeInverse = Wm4::Vector2<float>(1.0f / float(size.X()), 1.0f / float(size.Y()));
    // The cast also gives null when no renderer is installed; then only the stored values change.
    if (auto* renderer = dynamic_cast<oxGLRenderer*>(oxRendererInterface::GetHardwareRenderer()))
        renderer->setGlViewport(origin.X(), origin.Y(), size.X(), size.Y());
}

} // namespace ox
