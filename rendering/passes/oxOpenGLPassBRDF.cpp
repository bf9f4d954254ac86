#include "rendering/passes/oxOpenGLPassBRDF.h"

#include "rendering/device/oxGLRenderer.h"
#include "rendering/device/oxGLResourceIdentifier.h"
#include "rendering/lighting/oxBRDFIlluminationModel.h"
#include "rendering/lighting/oxEnvironmentMapLoader.h"
#include "rendering/passes/oxOpenGLPassRenderingContext.h"
#include "rendering/passes/oxPassTextures.h"
#include "rendering/shading/oxShader.h"
#include "rendering/shading/oxShaderMgr.h"
#include "rendering/targets/FBODescriptor.h"
#include "rendering/targets/FrameBufferObject.h"
#include "rendering/targets/TextureManager.h"

#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/engine/oxGenericPassPipeline.h"
#include "scenegraph/engine/oxRendererInterface.h"
#include "scenegraph/images/oxMipMapImage.h"
#include "scenegraph/nodes/oxScene.h"
#include "scenegraph/textures/oxCubeTexture.h"

#include "system/oxLog.h"

#include <GL/glew.h>

#include <algorithm>

namespace ox {

namespace {

constexpr const char* kAmbiantShaderName = "brdfAmbiantPass";

// The highest mip level of the cube's first face: the blurriest reflection.
float mipNumber(const oxCubeTexture& cube)
{
    const auto* face = dynamic_cast<const oxMipMapImage*>(cube.getCubeImage(0).get());
    return face ? float(face->getMaxLevel()) : 0.0f;
}

} // namespace

oxOpenGLPassBRDF::oxOpenGLPassBRDF(const std::string& name, const std::string& environmentMapDirectory,
                                   bool privatePositions, const std::string& positionsTextureName)
    : oxOpenGLPassLightingComposer(name),
      mModel(std::make_unique<oxBRDFIlluminationModel>()),
      mEnvironmentMapDirectory(oxEnvironmentMapLoader::ResolveDirectory(environmentMapDirectory)),
      mPositionsTextureName(positionsTextureName),
      mPrivatePositions(privatePositions)
{
    mShadowMapSwitch = &mOwnShadowMapSwitch;
    glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
}

oxOpenGLPassBRDF::~oxOpenGLPassBRDF() = default;

void oxOpenGLPassBRDF::inOutVariableResolution(oxGenericPassPipelineCompileContext* context)
{
    bool* shadowMap = nullptr;
    oxGenericPassPipeline::ResolveInputVariable("EnableShadowMap", "bool", reinterpret_cast<void**>(&shadowMap),
                                                context, true);
    mShadowMapSwitch = shadowMap ? shadowMap : &mOwnShadowMapSwitch;
    oxGenericPassPipeline::ResolveInputVariable("VisibleLights", "oxVisibleLights",
                                                reinterpret_cast<void**>(&mVisibleLights), context, false);
    oxGenericPassPipeline::ResolveInputVariable("GBufferDescriptor", "oxFBODescriptor*",
                                                reinterpret_cast<void**>(&mGBufferDescriptor), context, false);
}

void oxOpenGLPassBRDF::begin(bool)
{
    oxOpenGLPassRenderingContext* context = getCurrentContext();
    if (!context || !context->mScene)
        return;
    if (!context->mEnvironmentMap)
        context->mEnvironmentMap = oxEnvironmentMapLoader::Load(mEnvironmentMapDirectory);
    const int32_t width = context->getViewportWidth();
    const int32_t height = context->getViewportHeight();
    if (mFramebuffersDescribed) {
        mAccumLightingFBO->setDescriptorTextureSize(width, height);
        mConvertedPositionsFBO->setDescriptorTextureSize(width, height);
        return;
    }
    if (!mLightingDataInitialized) {
        mLightingDataInitialized = true;
        initLightingData(mLightingSources);
    }
    describeFrameBuffers(width, height);
}

void oxOpenGLPassBRDF::describeFrameBuffers(int32_t width, int32_t height)
{
    // The accumulation buffer shares the G-buffer's depth: without its
    // description there is nothing to share yet.
    const FBOColorDescriptor* gbufferDepth = mGBufferDescriptor ? mGBufferDescriptor->getDepthDescriptor() : nullptr;
    if (!gbufferDepth)
        return;
    mFramebuffersDescribed = true;

    FBODescriptor accumulation(width, height, GL_TEXTURE_2D);
    FBOColorDescriptor color(TM_DYNAMIC, true, GL_RGBA16F, GL_RGBA, GL_FLOAT, GL_NEAREST, GL_NEAREST, 0);
    color.lockName = kOutTextureName;
    accumulation.editColorDescriptors().push_back(color);
    FBOColorDescriptor depth(gbufferDepth->mode, true, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8,
                             GL_NEAREST, GL_NEAREST, 0);
    depth.textureName = gbufferDepth->lockName;
    depth.lockName = gbufferDepth->lockName;
    accumulation.setDepthDescriptor(depth);
    mAccumLightingFBO->setDescriptor(accumulation);

    FBODescriptor positions(width, height, GL_TEXTURE_2D);
    FBOColorDescriptor position(TM_STATIC, true, GL_RGB32F, GL_RGB, GL_FLOAT, GL_NEAREST, GL_NEAREST, 0);
    if (!mPrivatePositions)
        position.textureName = mPositionsTextureName;
    position.lockName = mPositionsTextureName;
    positions.editColorDescriptors().push_back(position);
    // The scene's depth too, never written here: the reconstruction reads it
    // and skips the pixels where it is clear (no private depth to allocate).
    positions.setDepthDescriptor(depth);
    mConvertedPositionsFBO->setDescriptor(positions);
}

void oxOpenGLPassBRDF::publishPositionsTexture(int32_t width, int32_t height)
{
    // The frame buffer takes the named texture and would log its absence as
    // critical in the first frame and after every resize, which drops it.
    TextureManager& pool = *getCurrentContext()->mTextureMgr;
    const TextureDescriptor description(TM_STATIC, width, height, true, GL_TEXTURE_2D, GL_RGB32F, GL_RGB, GL_FLOAT,
                                        GL_NEAREST, GL_NEAREST, 0);
    if (!pool.tryRequestNamedTexture(mPositionsTextureName, description).isValid())
        pool.lockTextureWithName(pool.requestTexture(description), mPositionsTextureName);
}

oxCubeTexture* oxOpenGLPassBRDF::environmentMap()
{
    oxOpenGLPassRenderingContext* context = getCurrentContext();
    mUsedFallback = !context->mEnvironmentMap;
    if (!mUsedFallback)
        return context->mEnvironmentMap.get();
    if (!mLoggedMissingEnvironment) {
        mLoggedMissingEnvironment = true;
        // Files that are there but do not load need another mend than
        // files that were never installed.
        if (oxEnvironmentMapLoader::HasFaces(mEnvironmentMapDirectory))
            oxLogObject(oxLogType::WARNING, "gl", oxLog::msInstance, nullptr)
                << "The environment map under " << mEnvironmentMapDirectory
                << " cannot be read (no image reader takes its faces, or they are damaged): a black one stands in";
        else
            oxLogObject(oxLogType::WARNING, "gl", oxLog::msInstance, nullptr)
                << "No environment map under " << mEnvironmentMapDirectory << ": a black one stands in";
    }
    if (!mBlackCube)
        mBlackCube = oxEnvironmentMapLoader::MakeBlackCube();
    return mBlackCube.get();
}

void oxOpenGLPassBRDF::run()
{
    auto* renderer = dynamic_cast<oxGLRenderer*>(oxRendererInterface::GetHardwareRenderer());
    oxOpenGLPassRenderingContext* context = getCurrentContext();
    if (!renderer || !context || !context->mScene || !context->getCamera() || !context->mShaderMgr ||
        !context->mTextureMgr || !mFramebuffersDescribed)
        return;
    const FBOColorDescriptor* gbufferDepth = mGBufferDescriptor->getDepthDescriptor();
    if (!gbufferDepth)
        return;
    const int32_t width = context->getViewportWidth();
    const int32_t height = context->getViewportHeight();
    // Started from the kept lighting, only the marked pixels are shaded; the
    // pass's own layer bit is back once it has run.
    const uint8_t ownLayerBit = mLayerStencilBit;
    const bool fromKept = context->mKeptLighting != 0 && context->mLayerStencilBit != 0;
    if (fromKept)
        mLayerStencilBit = context->mLayerStencilBit;

    // Over a scene depth without a surface, where the background is not
    // drawn, nothing reads a position or a lit pixel this frame: the
    // positions' target (the largest of the frame) and the ambient programs
    // wait for the first frame with a surface, which the empty view's first
    // frame is not.
    const bool nothingLit = SceneDepthMatchesPositions(*context) && !mBackgroundDrawn && context->mSceneDepthEmpty;
    if (!nothingLit) {
        if (!mPrivatePositions)
            publishPositionsTexture(width, height);
        mConvertedPositionsFBO->lockTextures();
        TextureReference depth = context->mTextureMgr->requestNamedTexture(
            gbufferDepth->lockName,
            TextureDescriptor(gbufferDepth->mode, width, height, true, GL_TEXTURE_2D, GL_DEPTH24_STENCIL8,
                              GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, GL_NEAREST, GL_NEAREST, 0));
        // Over a layer's pixels alone, where nothing reads the others' (its
        // lights shade only the layer's). Started from the kept lighting,
        // the effects after this pass read the positions around the marked
        // pixels too.
        if (!fromKept)
            beginLayerStencilTest();
        renderer->computeWorldPositions(context, mConvertedPositionsFBO.get(), depth,
                                        SceneDepthMatchesPositions(*context));
        if (!fromKept)
            endLayerStencilTest();
    }

    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    oxCubeTexture* environment = environmentMap();
    // A map loaded while no renderer was installed has no physical id yet.
    environment->updatePhysicalID();
    if (!environment->isGPUResident())
        renderer->loadGPUData(environment, true);

    mAccumLightingFBO->lockTextures();
    fetchLightingDataTextures(mLightingSources);
    const bool textChanged = updateLightingData(mLightingSources);
    if (textChanged) {
        mAmbiantShader = nullptr;
        mAmbientBackgroundShader = nullptr;
        mAmbientBackgroundFailed = false;
    }
    if (!mAmbiantShader && !nothingLit)
        initAmbiantPass();
    if (mAmbiantShader || nothingLit)
        runAmbientStep(*environment);

    glDepthMask(GL_TRUE);
    glEnable(GL_DEPTH_TEST);
    static const oxVisibleLights kNoLights;
    composeLighting(mVisibleLights ? *mVisibleLights : kNoLights, *mShadowMapSwitch, false, mModel.get(), false);

    mConvertedPositionsFBO->releaseTextures();
    mAccumLightingFBO->releaseTextures();
    mLayerStencilBit = ownLayerBit;
}

void oxOpenGLPassBRDF::setAmbientUniforms(oxShader& shader, oxCubeTexture& environment)
{
    oxOpenGLPassRenderingContext* context = getCurrentContext();
    const int32_t cubeUnit = 0;
    const int32_t positionsUnit = 1;
    glActiveTexture(GL_TEXTURE0 + cubeUnit);
    glBindTexture(GL_TEXTURE_CUBE_MAP, oxGLResourceIdentifier::NameOf(environment.getIdentifier()));
    shader.setUniformNameScalari("CubeMap", &cubeUnit, 1);
    const TextureReference positions = mConvertedPositionsFBO->getBoundTexture(0);
    if (positions.isValid()) {
        glActiveTexture(GL_TEXTURE0 + positionsUnit);
        glBindTexture(GL_TEXTURE_2D, positions.getTextureId());
        shader.setUniformNameScalari("DepthMap", &positionsUnit, 1);
    }
    unsigned int unit = 2;
    editLightingData().enableLightingDataUniforms(context->mShaderMgr, unit);

    const float mips = mipNumber(environment);
    shader.setUniformNameScalarf("MipNumber", &mips, 1);
    // Uploaded untransposed, the transposed view turns view-space
    // directions back into world space in the shader.
    const Wm4::Matrix4<float> viewTranspose = context->getCamera()->getView().Transpose();
    shader.setUniformNameMatrix4f("ViewMatrix", viewTranspose, 1, false);
    const float ambient[3] = {context->mAmbientColor[0], context->mAmbientColor[1], context->mAmbientColor[2]};
    shader.setUniformNameVec3f("Ambiant", ambient, 1);
    const float backgroundAlpha = context->getClearColor()[3];
    shader.setUniformNameScalarf("uBGAlpha", &backgroundAlpha, 1);
}

void oxOpenGLPassBRDF::runAmbientStep(oxCubeTexture& environment)
{
    oxOpenGLPassRenderingContext* context = getCurrentContext();
    oxShaderMgr* shaders = context->mShaderMgr;
    auto* renderer = dynamic_cast<oxGLRenderer*>(oxRendererInterface::GetHardwareRenderer());
    // The scene depth splits the screen where the positions do (a depth of 1
    // is a position of 0): the background's cheap program and the lit
    // surfaces' each draw only their own pixels, the others rejected by the
    // depth test before they are shaded. Where nothing reads the background
    // it is not drawn at all.
    const bool split = SceneDepthMatchesPositions(*context);
    const bool skipBackground = split && !mBackgroundDrawn;
    oxShader* background = split && !skipBackground ? ambientBackgroundShader() : nullptr;
    // Without a surface in the scene depth the surfaces' draw would be
    // rejected everywhere, and nothing reads the picture's background: it
    // is published uncleared (llvmpipe wrote 7 MB for the clear, every
    // frame of the empty view).
    if (skipBackground && context->mSceneDepthEmpty)
        return;
    if (!shaders->use(mAmbiantShader))
        return;
    shaders->activateCurrent();
    setAmbientUniforms(*mAmbiantShader, environment);

    // Colour only: the depth attachment is the scene's, which the light
    // volumes are tested against next. Started from the kept lighting, the
    // unmarked pixels take it instead of a clear.
    if (context->mKeptLighting && mLayerStencilBit)
        bindAccumLightingFBOFrom(context->mKeptLighting);
    else
        bindAccumLightingFBOClearingColor();
    if (!background && !skipBackground) {
        beginLayerStencilTest();
        renderer->drawFullScreenTextureQuad(context);
    } else {
        glEnable(GL_DEPTH_TEST);
        glDepthMask(GL_FALSE);
        // The background's draw passes behind the surfaces, everywhere else.
        const oxGLRenderer::InFrontOfSurfaces inFront =
            oxGLRenderer::beginDrawInFrontOfSurfaces(background ? nullptr : context);
        beginLayerStencilTest();
        renderer->drawFullScreenTextureQuad(context);
        if (background) {
            shaders->use(background);
            shaders->activateCurrent();
            setAmbientUniforms(*background, environment);
            glDepthFunc(GL_LEQUAL);
            renderer->drawFullScreenTextureQuad(context);
        }
        oxGLRenderer::endDrawInFrontOfSurfaces(inFront);
        glDisable(GL_DEPTH_TEST);
    }
    endLayerStencilTest();
    mAccumLightingFBO->unbindFBO();
    shaders->desactivateCurrent();

    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
    unsigned int unit = 2;
    editLightingData().disableLightingDataUniforms(unit);
    glActiveTexture(GL_TEXTURE0 + 1);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
}

oxShader* oxOpenGLPassBRDF::ambientBackgroundShader()
{
    if (mAmbientBackgroundShader || mAmbientBackgroundFailed || !mAmbiantShader)
        return mAmbientBackgroundShader;
    oxShaderMgr& shaders = *getCurrentContext()->mShaderMgr;
    const std::string name = mAmbiantShader->getShaderName() + "Background";
    if ((mAmbientBackgroundShader = shaders.get(name)))
        return mAmbientBackgroundShader;
    if (!shaders.get(kAmbiantShaderName)) {
        mAmbientBackgroundFailed = true;
        return nullptr;
    }
    std::string defines;
    getLightingData().addLightingDataShaderCommands(defines);
    mAmbientBackgroundShader =
        shaders.createShader(name, kAmbiantShaderName, defines + "#define AMBIENT_BACKGROUND\n", 0);
    mAmbientBackgroundFailed = !mAmbientBackgroundShader;
    return mAmbientBackgroundShader;
}

void oxOpenGLPassBRDF::initAmbiantPass()
{
    oxOpenGLPassRenderingContext* context = getCurrentContext();
    if (mAmbiantShader || !context || !context->mShaderMgr)
        return;
    oxShaderMgr& shaders = *context->mShaderMgr;
    const std::string name = kAmbiantShaderName + getLightingData().getLightDataDescription();
    if ((mAmbiantShader = shaders.get(name)))
        return;
    if (!shaders.get(kAmbiantShaderName))
        return;
    std::string defines;
    getLightingData().addLightingDataShaderCommands(defines);
    mAmbiantShader = shaders.createShader(name, kAmbiantShaderName, defines, 0);
}

} // namespace ox
