/*
 * Stores the context each pass draws with and closes the pass with an optional GL error check and
 * an optional wait for the GPU.
 */
#include "rendering/passes/oxOpenGLPass.h"

#include "rendering/passes/detail/oxPassErrorCheck.h"
#include "rendering/passes/oxOpenGLPassRenderingContext.h"

#include <GL/glew.h>

namespace ox {

oxOpenGLPass::oxOpenGLPass(const std::string& name) : oxGenericPass(name) {}

oxOpenGLPass::~oxOpenGLPass() = default;

void oxOpenGLPass::setCurrentContext(oxGenericRenderingContext* context)
{
    mCurrentContext = dynamic_cast<oxOpenGLPassRenderingContext*>(context);
}

void oxOpenGLPass::begin(bool) {}

void oxOpenGLPass::end(bool nested, bool finish, bool checkErrors)
{
    oxGenericPass::end(nested, finish, checkErrors);
    if (checkErrors)
        detail::checkPassGLError(getTypeName(), mLastGLError);
    // glFinish returns only once all earlier GL commands are complete, so a time taken after it
    // includes them.
    if (finish)
        glFinish();
}

} // namespace ox
