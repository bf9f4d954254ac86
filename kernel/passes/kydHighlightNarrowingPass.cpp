#include "kernel/passes/kydHighlightNarrowingPass.h"

#include "kernel/passes/kydHighlightRegion.h"
#include "kernel/passes/kydPipelineNames.h"

#include "rendering/device/oxGLRenderer.h"
#include "rendering/passes/oxOpenGLPassRenderingContext.h"

#include "scenegraph/engine/oxGenericPassPipeline.h"
#include "scenegraph/engine/oxRendererInterface.h"

namespace kyd {

kydHighlightNarrowingPass::kydHighlightNarrowingPass(const std::string& applicationName)
    : oxOpenGLPass(applicationName)
{}

kydHighlightNarrowingPass::~kydHighlightNarrowingPass() = default;

void kydHighlightNarrowingPass::inOutVariableResolution(ox::oxGenericPassPipelineCompileContext* context)
{
    ox::oxGenericPassPipeline::ResolveInputVariable(kHighlightRegionName, "kydHighlightRegion",
                                                    reinterpret_cast<void**>(&mRegion), context, true);
}

void kydHighlightNarrowingPass::run()
{
    const ox::oxOpenGLPassRenderingContext* context = mCurrentContext;
    if (!context || !mRegion || !mRegion->active)
        return;
    auto* renderer = dynamic_cast<ox::oxGLRenderer*>(ox::oxRendererInterface::GetHardwareRenderer());
    if (!renderer || renderer->getQuadScissors().empty())
        return;
    // In the drawing context's pixels, as the fill set the wider ones.
    std::vector<ox::oxSurfaceRectangle> taken = mRegion->copied;
    for (ox::oxSurfaceRectangle& r : taken) {
        r.x += context->getViewportOrigin().X();
        r.y += context->getViewportOrigin().Y();
    }
    // No tile taken leaves nothing to draw: an empty rectangle, not none,
    // which would mean the whole view.
    if (taken.empty())
        taken.push_back({0, 0, 0, 0});
    renderer->setQuadScissors(std::move(taken));
}

} // namespace kyd
