#include "rendering/device/oxGLRenderer.h"

#include "rendering/passes/oxOpenGLPassRenderingContext.h"
#include "rendering/shading/oxShader.h"
#include "rendering/shading/oxShaderMgr.h"
#include "rendering/targets/FrameBufferObject.h"
#include "rendering/targets/TextureManager.h"

#include "scenegraph/camera/oxCamera.h"

#include <GL/glew.h>

namespace ox {

bool oxGLRenderer::renderToScreenBuffer(oxOpenGLPassRenderingContext* context, const TextureReference& texture,
                                        FrameBufferObject* target)
{
    if (!context || !context->mShaderMgr || !texture.isValid())
        return false;
    oxShaderMgr* shaders = context->mShaderMgr;
    glDisable(GL_DEPTH_TEST);
    if (!shaders->use("FinalPass"))
        return false;
    shaders->activateCurrent();
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture.getTextureId());
    const int32_t unit = 0;
    shaders->getCurrent()->setUniformNameScalari("DiffuseMap", &unit, 1);
    if (target)
        target->beginCapture(false, 0);
    // Where each pixel shows one texel, the nearest filter gives the same
    // picture: the linear one would weigh the texel alone. llvmpipe then
    // reads one texel a pixel instead of four, and this copy is drawn over
    // the whole view at every frame, the selection's pulse frames too. The
    // drawing's own viewport decides, since a window of more device pixels
    // than the context has would magnify the picture.
    const TextureDescriptor& shown = texture.getDescriptor();
    GLint drawn[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, drawn);
    const bool texelPerPixel = context->getViewportOrigin().X() == 0 && context->getViewportOrigin().Y() == 0 &&
                               context->getViewportSize() == context->getContextSize() && drawn[0] == 0 &&
                               drawn[1] == 0 && drawn[2] == shown.width && drawn[3] == shown.height &&
                               shown.target == GL_TEXTURE_2D && shown.magFilter == GL_LINEAR &&
                               shown.minFilter == GL_LINEAR;
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture.getTextureId());
    if (texelPerPixel) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    }
    drawFullScreenSubTextureQuad(context, context->getViewportSize(), context->getViewportOrigin(),
                                 context->getContextSize());
    if (texelPerPixel) {
        glBindTexture(GL_TEXTURE_2D, texture.getTextureId());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GLint(shown.magFilter));
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GLint(shown.minFilter));
    }
    if (target)
        target->endCapture();
    shaders->desactivateCurrent();
    return true;
}

void oxGLRenderer::computeWorldPositions(oxOpenGLPassRenderingContext* context, FrameBufferObject* target,
                                         TextureReference& depth, bool skipBackground)
{
    glDisable(GL_DEPTH_TEST);
    if (target)
        target->bindFBO(true, GL_COLOR_BUFFER_BIT);
    InFrontOfSurfaces inFront;
    GLboolean depthWrites = GL_TRUE;
    if (skipBackground) {
        glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
        glEnable(GL_DEPTH_TEST);
        glDepthMask(GL_FALSE);
        inFront = beginDrawInFrontOfSurfaces(context);
    }
    // Without the program nothing is drawn: the default one would write
    // colours where positions are expected. Over a scene depth without a
    // surface every fragment would be rejected: the clear is the picture,
    // and llvmpipe would still build and run the program over the screen.
    const bool nothingToDraw = skipBackground && context && context->mSceneDepthEmpty;
    if (!nothingToDraw && mShaderMgr && mShaderMgr->use("computePosition")) {
        mShaderMgr->activateCurrent();
        oxShader* program = mShaderMgr->getCurrent();
        if (depth.isValid()) {
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(depth.getDescriptor().target, depth.getTextureId());
            const int32_t unit = 0;
            program->setUniformNameScalari("DepthMap", &unit, 1);
        }
        if (context && context->getCamera()) {
            const Wm4::Matrix4<float>& inverse = context->getCamera()->getProjectionInverse();
            program->setUniformNameMatrix4f("cameraProjectionInverse", static_cast<const float*>(inverse), 1, false);
        }
        if (context && context->getContextWidth() > 0 && context->getContextHeight() > 0) {
            const float width = float(context->getContextWidth());
            const float height = float(context->getContextHeight());
            const float matrix[16] = {float(context->getViewportWidth()) / width,
                                      0.0f,
                                      0.0f,
                                      0.0f,
                                      0.0f,
                                      float(context->getViewportHeight()) / height,
                                      0.0f,
                                      0.0f,
                                      0.0f,
                                      0.0f,
                                      1.0f,
                                      0.0f,
                                      float(context->getViewportOrigin().X()) / width,
                                      float(context->getViewportOrigin().Y()) / height,
                                      0.0f,
                                      1.0f};
            program->setUniformNameMatrix4f("viewportToTextureMatrix", matrix, 1, false);
        }
        drawFullScreenTextureQuad(context);
        mShaderMgr->desactivateCurrent();
    }
    if (skipBackground) {
        endDrawInFrontOfSurfaces(inFront);
        glDepthMask(depthWrites);
    }
    if (target)
        target->unbindFBO();
    glEnable(GL_DEPTH_TEST);
    // A depth texture published under a name (the G-buffer's) is shared
    // with the passes after this one: releasing it would unpublish it.
    if (mTextureMgr && depth.isValid() && depth->name.empty())
        mTextureMgr->releaseTexture(depth);
}

} // namespace ox
