/*
 * Stores the rendering context for passes with a sub-pipeline and adds a GL error check to the end
 * of the pass.
 */
#include "rendering/passes/oxOpenGLMetaPass.h"

#include "rendering/passes/detail/oxPassErrorCheck.h"
#include "rendering/passes/oxOpenGLPassRenderingContext.h"

namespace ox {

oxOpenGLMetaPass::oxOpenGLMetaPass(const std::string& name) : oxGenericMetaPass(name) {}

oxOpenGLMetaPass::~oxOpenGLMetaPass() = default;

void oxOpenGLMetaPass::setCurrentContext(oxGenericRenderingContext* context)
{
    // The cast gives null for any other context type, so derived passes must test mCurrentContext
    // before using it.
    mCurrentContext = dynamic_cast<oxOpenGLPassRenderingContext*>(context);
}

void oxOpenGLMetaPass::begin(bool) {}

void oxOpenGLMetaPass::end(bool nested, bool finish, bool checkErrors)
{
    oxGenericMetaPass::end(nested, finish, checkErrors);
    if (checkErrors)
        detail::checkPassGLError(getTypeName(), mLastGLError);
}

} // namespace ox
