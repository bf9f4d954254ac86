/*
 * Adds up the shader output of the front faces covering a pixel, so brightness grows with the
 * number of triangles there. The pipeline first resolves the visible set into a member pointer,
 * and run() then draws that set in one batch between activating and deactivating the shader.
 */
#include "rendering/passes/oxTriangleDensityPass.h"

#include "rendering/device/oxGLRenderer.h"
#include "rendering/passes/oxOpenGLPassRenderingContext.h"
#include "rendering/shading/oxShaderMgr.h"

#include "scenegraph/engine/oxGenericPassPipeline.h"
#include "scenegraph/engine/oxPipelineVariables.h"
#include "scenegraph/engine/oxRendererInterface.h"

#include <GL/glew.h>

namespace ox {

oxTriangleDensityPass::oxTriangleDensityPass(const std::string& name) : oxOpenGLPass(name)
{}

oxTriangleDensityPass::~oxTriangleDensityPass() = default;

void oxTriangleDensityPass::inOutVariableResolution(oxGenericPassPipelineCompileContext* context)
{
    oxGenericPassPipeline::ResolveInputVariable(pipelinevar::kVisibleSet, pipelinevar::kVisibleSetType,
                                                reinterpret_cast<void**>(&mVisibleSet), context, false);
}

void oxTriangleDensityPass::run()
{
    auto* renderer = dynamic_cast<oxGLRenderer*>(oxRendererInterface::GetHardwareRenderer());
    oxOpenGLPassRenderingContext* context = getCurrentContext();
    // Leaves before any GL state is touched, so the frame buffer is not even cleared.
    if (!renderer || !context || !context->mShaderMgr || !mVisibleSet)
        return;
    oxShaderMgr& shaders = *context->mShaderMgr;
    if (!mShader)
        mShader = shaders.get("TriangleDensity");
    if (!shaders.use(mShader))
        return;
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    // Source and destination are summed unweighted: three overlapping triangles leave three times
    // the output of one, up to the limit of the target's format.
    glBlendFunc(GL_ONE, GL_ONE);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    shaders.activateCurrent();
    renderer->drawBasicBatch(*mVisibleSet, context, oxGLRenderer::PreBasicPass, nullptr, nullptr);
    shaders.desactivateCurrent();
    // Blending goes off and depth testing and writing come back on for whatever draws next.
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
}

} // namespace ox
