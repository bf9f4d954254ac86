/*
 * Requests the texture named kOutTextureName at the viewport's current size and has the GL
 * renderer draw it to the screen buffer.
 */
#include "rendering/passes/oxOpenGLPassFinishRendering.h"

#include "rendering/device/oxGLRenderer.h"
#include "rendering/passes/oxOpenGLPassRenderingContext.h"
#include "rendering/passes/oxPassTextures.h"
#include "rendering/targets/TextureManager.h"

#include "scenegraph/engine/oxRendererInterface.h"

namespace ox {

oxOpenGLPassFinishRendering::oxOpenGLPassFinishRendering(const std::string& name) : oxOpenGLPass(name) {}

oxOpenGLPassFinishRendering::~oxOpenGLPassFinishRendering() = default;

void oxOpenGLPassFinishRendering::run()
{
    // The cast gives null for a missing renderer as well as for one of another kind; either way,
    // as without a context, nothing is drawn.
    auto* renderer = dynamic_cast<oxGLRenderer*>(oxRendererInterface::GetHardwareRenderer());
    if (!renderer || !mCurrentContext)
        return;
    const TextureReference texture = renderer->getTextureManager()->requestNamedTexture(
        kOutTextureName,
        outTextureDescriptor(mCurrentContext->getViewportWidth(), mCurrentContext->getViewportHeight()));
    (void)renderer->renderToScreenBuffer(mCurrentContext, texture, nullptr);
}

} // namespace ox
