/*
 * Draws one sub-pipeline from two cameras by changing the state it draws with: the context's
 * camera, the active configuration and the GL draw buffer. All three are saved before the first
 * change and put back after the second draw, with no return in between; a new early exit must keep
 * that pairing.
 */
#include "rendering/passes/oxOpenGLDefaultPassStereo.h"

#include "rendering/passes/oxOpenGLPassRenderingContext.h"

#include "scenegraph/engine/oxGenericPassPipeline.h"
#include "system/oxLog.h"

#include <GL/glew.h>

namespace ox {

namespace {

void selectDrawBuffer(GLenum buffer)
{
    glDrawBuffer(buffer);
    // Reading the error also removes it from GL, so the check at the end of the pass does not
    // report it again.
    if (const GLenum error = glGetError(); error != GL_NO_ERROR)
        oxLogObject(oxLogType::DEBUG, "gl", oxLog::msInstance, nullptr)
            << "Stereo pass: draw buffer 0x" << std::hex << buffer << " refused with error 0x" << error;
}

} // namespace

oxOpenGLDefaultPassStereo::oxOpenGLDefaultPassStereo(const std::string& name) : oxOpenGLMetaPass(name)
{}

oxOpenGLDefaultPassStereo::~oxOpenGLDefaultPassStereo() = default;

void oxOpenGLDefaultPassStereo::run()
{
    oxOpenGLPassRenderingContext* context = mCurrentContext;
    oxGenericPassPipeline* pipeline = getSubPipeline();
    if (!context || !pipeline)
        return;
    oxCamera* centre = context->getCamera();
    // Held as a copy, so switching to "standard" below cannot change the name to go back to.
    const std::string configuration = pipeline->getActiveConfiguration();
    GLint drawBuffer = GL_BACK;
    glGetIntegerv(GL_DRAW_BUFFER, &drawBuffer);

    pipeline->activateConfiguration("standard", true);
    // Both eyes are derived again from the centre camera each frame, and their matrices must be
    // updated before either draw uses them.
    mStereoCamera.updateCameras(centre);
    mStereoCamera.getLeftCamera().updateMatrices();
    mStereoCamera.getRightCamera().updateMatrices();
    // The right eye goes to the left buffer and the other way round.
    context->setCamera(&mStereoCamera.getRightCamera());
    selectDrawBuffer(GL_BACK_LEFT);
    pipeline->draw(context, false);
    context->setCamera(&mStereoCamera.getLeftCamera());
    selectDrawBuffer(GL_BACK_RIGHT);
    pipeline->draw(context, false);

    // Left on the right buffer, the passes that follow would draw into one
    // eye only.
    selectDrawBuffer(GLenum(drawBuffer));
    context->setCamera(centre);
    pipeline->activateConfiguration(configuration, true);
}

} // namespace ox
