#include "rendering/testsupport/oxTestGBufferFillPass.h"

#include "rendering/device/oxGLRenderer.h"
#include "rendering/passes/oxOpenGLPassRenderingContext.h"
#include "rendering/shading/oxShader.h"
#include "rendering/shading/oxShaderMgr.h"
#include "rendering/targets/FBODescriptor.h"
#include "rendering/targets/FrameBufferObject.h"

#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/engine/oxGenericPassPipeline.h"
#include "scenegraph/engine/oxRendererInterface.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/meshalgo/oxMeshUtils.h"
#include "scenegraph/nodes/oxScene.h"
#include "scenegraph/states/oxMaterialState.h"

#include <GL/glew.h>

#include <vector>

namespace ox::test {

namespace {

// The published attachment taken by its name, and left published.
FBOColorDescriptor fillByName(FBOColorDescriptor description)
{
    description.textureName = description.lockName;
    return description;
}

void fillSendMaterial(const oxShader& program, const oxMaterialState* material)
{
    float diffuse[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float specular[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float emissive[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float glow = 0.0f;
    if (material) {
        for (int i = 0; i < 3; ++i) {
            diffuse[i] = material->getDiffuse()[i];
            specular[i] = material->getSpecular()[i];
            emissive[i] = material->getEmissive()[i];
        }
        diffuse[3] = material->getAlpha();
        specular[3] = material->getShininess();
        emissive[3] = material->getSpecularLevel();
        glow = material->getGlow() ? 4.0f : 0.0f;
    }
    program.setUniformNameVec4f("diffuseMat", diffuse, 1);
    program.setUniformNameVec4f("specularMat", specular, 1);
    program.setUniformNameVec4f("emissiveMat", emissive, 1);
    program.setUniformNameScalarf("glow", &glow, 1);
}

} // namespace

oxTestGBufferFillPass::oxTestGBufferFillPass(const std::string& name)
    : oxOpenGLPass(name), mTarget(new FrameBufferObject(false))
{}

oxTestGBufferFillPass::~oxTestGBufferFillPass() = default;

void oxTestGBufferFillPass::inOutVariableResolution(oxGenericPassPipelineCompileContext* context)
{
    oxGenericPassPipeline::ResolveInputVariable("GBufferDescriptor", "oxFBODescriptor*",
                                                reinterpret_cast<void**>(&mGBuffer), context, false);
}

void oxTestGBufferFillPass::run()
{
    mDrawn = 0;
    auto* renderer = dynamic_cast<oxGLRenderer*>(oxRendererInterface::GetHardwareRenderer());
    oxOpenGLPassRenderingContext* context = mCurrentContext;
    if (!renderer || !context || !context->mScene || !context->getCamera() || !context->mShaderMgr || !mGBuffer ||
        !mGBuffer->getDepthDescriptor())
        return;
    oxShader* program = context->mShaderMgr->get("GBuffer");
    if (!program)
        return;

    FBODescriptor description(context->getViewportWidth(), context->getViewportHeight(), mGBuffer->getTarget());
    for (const FBOColorDescriptor& color : mGBuffer->getColorDescriptors())
        description.editColorDescriptors().push_back(fillByName(color));
    description.setDepthDescriptor(fillByName(*mGBuffer->getDepthDescriptor()));
    mTarget->setDescriptor(description);
    mTarget->lockTextures();
    mTarget->bindFBO(false, 0);

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    context->mShaderMgr->use(program);
    context->mShaderMgr->activateCurrent();

    const oxCamera& camera = *context->getCamera();
    std::vector<oxGeometry*> geometries;
    oxMeshUtils::GetMeshes(geometries, context->mScene, false);
    for (oxGeometry* geometry : geometries) {
        oxPointer<oxVertexBuffer> vertices = geometry->getVertexBuffer();
        oxPointer<oxIndexBuffer> indices = geometry->getIndexBuffer();
        if (!vertices || !indices)
            continue;
        oxShader* variant = program;
        if (mUseDescriptions) {
            variant = context->mShaderMgr->getItemBasedShader("GBuffer", geometry, std::string(), std::string());
            if (!variant)
                continue;
            context->mShaderMgr->use(variant);
            context->mShaderMgr->activateCurrent();
            unsigned int unit = 0;
            oxGLRenderer::SetTexturesToRenderer(geometry->getTextureState(), unit, &oxGLRenderer::ShouldEnableTexture);
        }
        Wm4::Matrix4<float> world;
        geometry->getWorldTransform().GetHomogeneous(world);
        // Row vectors: a point goes through the world, then the view, then
        // the projection; GLSL reads each untransposed matrix as its transpose.
        const Wm4::Matrix4<float> modelView = world * camera.getView();
        const Wm4::Matrix4<float> transform = modelView * camera.getProjection();
        const Wm4::Matrix4<float> normals = modelView.Inverse().Transpose();
        variant->setUniformNameMatrix4f("TransMatrix", transform, 1, false);
        variant->setUniformNameMatrix4f("ViewMatrix", modelView, 1, false);
        variant->setUniformNameMatrix4f("WorldMatrix", world, 1, false);
        variant->setUniformNameMatrix4f("InvTransViewMatrix", normals, 1, false);
        fillSendMaterial(*variant, geometry->getMaterialState());
        renderer->drawGeometry(vertices, indices, GL_TRIANGLES);
        ++mDrawn;
    }

    context->mShaderMgr->desactivateCurrent();
    glEnable(GL_CULL_FACE);
    mTarget->unbindFBO();
    mTarget->releaseTextures();
}

} // namespace ox::test
