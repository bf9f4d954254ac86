/*
 * Lets the picture keeper try to make the frame and marks it complete only on success; without a
 * context or keeper the flag is left as it was.
 */
#include "kernel/passes/kydPulseFramePass.h"

#include "kernel/passes/kydKeptPicturePass.h"

#include "rendering/passes/oxOpenGLPassRenderingContext.h"

namespace kyd {

kydPulseFramePass::kydPulseFramePass(const std::string& applicationName, kydKeptPicturePass* keeper)
    : oxOpenGLPass(applicationName), mKeeper(keeper)
{}

void kydPulseFramePass::run()
{
    ox::oxOpenGLPassRenderingContext* context = mCurrentContext;
    if (context && mKeeper && mKeeper->makePulseFrame(*context))
        context->mFrameComplete = true;
}

} // namespace kyd
