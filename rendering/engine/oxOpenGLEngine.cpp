#include "rendering/engine/oxOpenGLEngine.h"

#include "rendering/device/oxGLRenderer.h"
#include "rendering/passes/oxOpenGLPassCreateGBuffer.h"
#include "rendering/passes/oxOpenGLPassRenderingContext.h"
#include "rendering/passes/oxPassTextures.h"
#include "rendering/shading/oxShaderMgr.h"
#include "rendering/targets/FrameBufferObject.h"
#include "rendering/targets/TextureManager.h"
#include "rendering/targets/TextureReference.h"

#include "scenegraph/camera/oxCameraNode.h"
#include "scenegraph/engine/ox3DViewCoreInterface.h"
#include "scenegraph/engine/oxGenericPassPipeline.h"
#include "scenegraph/engine/oxRendererInterface.h"
#include "scenegraph/images/oxImage.h"
#include "scenegraph/nodes/oxScene.h"

#include "system/oxLibraryCode.h"
#include "system/oxLog.h"

#include <GL/glew.h>

#include <malloc.h>

#include <string_view>

namespace ox {

namespace {

// The library the software driver (llvmpipe) compiles shaders with.
constexpr std::string_view kShaderCompilerLibrary = "libLLVM";

} // namespace

oxOpenGLEngine::oxOpenGLEngine(bool)
{
    auto* context = new oxOpenGLPassRenderingContext;
    context->mEngine = this;
    mRenderingContext = context;
    installHardwareRenderer(new oxGLRenderer(getStatCollector()));
    setUseViewGlContext(true);
}

oxOpenGLEngine::~oxOpenGLEngine()
{
    if (mScene) {
        mScene->DecrementReferences();
        mScene = nullptr;
    }
    if (mCameraNode) {
        mCameraNode->DecrementReferences();
        mCameraNode = nullptr;
    }
}

oxOpenGLPassRenderingContext* oxOpenGLEngine::getOpenGLContext() const
{
    return static_cast<oxOpenGLPassRenderingContext*>(mRenderingContext);
}

oxGLRenderer* oxOpenGLEngine::GetGLRenderer()
{
    return dynamic_cast<oxGLRenderer*>(oxRendererInterface::GetHardwareRenderer());
}

void oxOpenGLEngine::setScene(oxScene* scene)
{
    oxEngineInterface::setScene(scene);
    if (mScene)
        requestRedraw();
}

bool oxOpenGLEngine::isReady() const
{
    return mScene && mCameraNode;
}

void oxOpenGLEngine::makeViewContextCurrent()
{
    // Dropping textures deletes GL objects: a resize or a mode change may
    // come from the GUI while another context, or none, is current.
    if (getView() && isUseViewGlContext())
        getView()->makeCurrent();
}

void oxOpenGLEngine::resizeContext(const Wm4::Vector2<int>& size)
{
    oxEngineInterface::resizeContext(size);
    if (oxGLRenderer* renderer = GetGLRenderer()) {
        makeViewContextCurrent();
        renderer->getTextureManager()->clearTexturesOnContextResize();
        FrameBufferObject::DetachDroppedTexturesEverywhere();
    }
}

bool oxOpenGLEngine::getPickedItem(int, int, oxCoreGPUPickingListener*, bool, bool, void*) const
{
    return false;
}

bool oxOpenGLEngine::setRenderingMode(std::string name)
{
    if (oxGLRenderer* renderer = GetGLRenderer()) {
        makeViewContextCurrent();
        renderer->getTextureManager()->clearTexturesOnConfChange();
        renderer->getShaderManager()->clearLightBasedShaders();
    }
    return oxEngineInterface::setRenderingMode(std::move(name));
}

void oxOpenGLEngine::initializeEngine()
{
    oxRendererInterface::InitializeRenderer();
}

void oxOpenGLEngine::setGamma(float gamma)
{
    getOpenGLContext()->mGamma = gamma;
}

float oxOpenGLEngine::getGamma() const
{
    return getOpenGLContext()->mGamma;
}

void oxOpenGLEngine::setShaderXML(const std::string& description, const std::string& shaderRoot)
{
    oxGLRenderer* renderer = GetGLRenderer();
    if (!renderer)
        return;
    renderer->getShaderManager()->setShaderPath(shaderRoot);
    renderer->getShaderManager()->parseXML(description);
}

void oxOpenGLEngine::setAndParseShaderXML(const std::string& description, const std::string& shaderRoot)
{
    oxGLRenderer* renderer = GetGLRenderer();
    if (!renderer)
        return;
    renderer->getShaderManager()->setShaderPath(shaderRoot);
    renderer->getShaderManager()->parseAndAnalyzeXML(description);
}

void oxOpenGLEngine::setShadowMapEnable(bool)
{
    if (oxGLRenderer* renderer = GetGLRenderer())
        if (oxShaderMgr* shaders = renderer->getShaderManager())
            shaders->cleanCustomMap(false);
}

void oxOpenGLEngine::setLightPassMethod(int)
{
    if (mScene)
        mScene->setDirty(SF_LIGHT, false, false);
}

void oxOpenGLEngine::storeGLAttribs()
{
    glPushAttrib(0xFFFFF);
    glPushClientAttrib(0xFFFFF);
    glDisable(GL_BLEND);
}

void oxOpenGLEngine::restoreGLAttribs()
{
    glPopClientAttrib();
    glPopAttrib();
    glUseProgram(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

bool oxOpenGLEngine::preDraw()
{
    oxGLRenderer* renderer = GetGLRenderer();
    if (!getPipeline() || !renderer)
        return false;
    TextureManager* textures = renderer->getTextureManager();
    textures->releaseAllDynamicTextures();

    oxOpenGLPassRenderingContext* context = getOpenGLContext();
    context->mTextureMgr = textures;
    context->mShaderMgr = renderer->getShaderManager();
    context->mScene = mScene;
    if (mScene)
        context->mAmbientColor = mScene->getAmbiant();
    context->mWireframe = getWireframe();
    context->mBackFaceCulling = getBackFaceCulling();
    context->mSceneDepthEmpty = false;
    context->mSurfaceRectangleKnown = false;
    context->mSceneDepthOfDrawnItems = false;
    context->mClearColourPicture = 0;
    context->mClearColourOutsideSurfaces = 0;

    Wm4::Vector2<int> origin;
    Wm4::Vector2<int> size;
    getViewport(origin, size);
    renderer->forceGlColorMask(1, 1, 1, 1);
    renderer->forceGlViewport(origin.X(), origin.Y(), size.X(), size.Y());

    // A context that never saw the camera (a new engine, or a camera node set
    // before the node joined the scene) takes it too: passes assume one.
    const bool cameraChanged = mScene && (mScene->getDirtinessFlags() & (SF_CAMERA_NODE | SF_CAMERA)) != 0;
    if (mCameraNode && (cameraChanged || !context->getCamera()))
        context->setCamera(mCameraNode->editCamera(false, false));

    context->setContextSize(getContextSize());
    context->setViewport(size, true, origin);
    return true;
}

void oxOpenGLEngine::releaseIdleResources()
{
    oxGLRenderer* renderer = GetGLRenderer();
    if (!renderer)
        return;
    makeViewContextCurrent();
    drawSurfacesAheadOnceAtRest();
    releaseShaderCompilerCode();
    TextureManager& pool = *renderer->getTextureManager();
    std::size_t dropped = pool.dropFreeTextures();
    // So do the G-buffer's colour targets where the next frame makes them
    // anew: the driver keeps some free targets alive in the command lists it
    // ran last, until it reuses those lists, which a still view never does.
    if (oxGenericPassPipeline* pipeline = getPipeline())
        if (const auto* configuration = pipeline->getConfiguration(pipeline->getActiveConfiguration()))
            for (oxGenericPass* pass : configuration->passes)
                if (auto* gbuffer = dynamic_cast<oxOpenGLPassCreateGBuffer*>(pass); gbuffer && pass->isEnabled())
                    dropped += gbuffer->dropColourTargetsUntilNextFrame(pool);
    // Positions are read only over a surface, and every frame with one
    // computes them anew: a view resting without one keeps none.
    if (lastFrameSkippedSurfaces() && pool.dropNamedTexture(kReconstructedDepthName))
        ++dropped;
    if (takeSceneResourcesRelease())
        dropped += pool.dropViewSizedTexturesBut(kOutTextureName);
    if (dropped == 0)
        return;
    FrameBufferObject::DetachDroppedTexturesEverywhere();
    // The driver's images are large blocks freed into the heap, which keeps
    // their pages resident for as long as the view stays still.
    ::malloc_trim(0);
}

void oxOpenGLEngine::releaseShaderCompilerCode()
{
    // The software driver compiles each shader with LLVM, whose library comes
    // in nearly whole (some 47 MB of resident code) with the first programs
    // and is idle from the last compile on: a still view runs no compile,
    // and a file read that follows keeps it idle for as long as it parses.
    // The next compile faults back what it runs.
    (void)releaseLibraryCode(kShaderCompilerLibrary);
}

bool oxOpenGLEngine::lastFrameSkippedSurfaces() const
{
    const oxOpenGLPassRenderingContext* context = getOpenGLContext();
    return context && context->mSceneDepthEmpty;
}

void oxOpenGLEngine::privateDrawSurfacesAhead()
{
    oxOpenGLPassRenderingContext* context = getOpenGLContext();
    context->mKeepSurfaceDraws = true;
    privateDraw();
    context->mKeepSurfaceDraws = false;
}

void oxOpenGLEngine::drawSurfacesAheadOnceAtRest()
{
    if (mSurfacePassesDrawn || !lastFrameSkippedSurfaces() || !isReady() || !preDraw())
        return;
    privateDrawSurfacesAhead();
    mSurfacePassesDrawn = true;
    // The draws are no frame: the last frame still had no surface, and a read
    // that begins later still has the targets made ahead of its model.
    getOpenGLContext()->mSceneDepthEmpty = true;
}

void oxOpenGLEngine::privateDraw()
{
    oxOpenGLPassRenderingContext* context = getOpenGLContext();
    if (context->mScene && getPipeline())
        getPipeline()->draw(context, false);
    if (!context->mSceneDepthEmpty)
        mSurfacePassesDrawn = true;
    // A frame that built programs (a view's first frames, a new material's)
    // would keep the compiler's code resident until the view rests, beside
    // its own targets and whatever the next frames add: a start on a
    // 500,000-triangle model peaked 28 MB higher for it. A frame that
    // compiled nothing has nothing resident there to give back.
    releaseShaderCompilerCode();
}

TextureReference oxOpenGLEngine::findOutTexture() const
{
    oxGLRenderer* renderer = GetGLRenderer();
    if (!renderer)
        return TextureReference();
    int width = 0;
    int height = 0;
    getViewport(width, height);
    TextureReference texture =
        renderer->getTextureManager()->tryRequestNamedTexture(kOutTextureName, outTextureDescriptor(width, height));
    if (!texture.isValid() || texture.getTextureId() == 0)
        return TextureReference();
    return texture;
}

bool oxOpenGLEngine::tryToRestorePreviousFrame()
{
    const TextureReference texture = findOutTexture();
    if (!texture.isValid())
        return false;
    return GetGLRenderer()->renderToScreenBuffer(getOpenGLContext(), texture, nullptr);
}

void oxOpenGLEngine::prepareFrameToRestore()
{
    if (!findOutTexture().isValid())
        updateEngineWithoutRepaint();
}

void oxOpenGLEngine::privateRestorePreviousFrame()
{
    if (tryToRestorePreviousFrame()) {
        mMissingFrameLogged = false;
        return;
    }
    // The frame computed here is shown by this very call: asking the view for
    // another paint would loop for as long as the pipeline leaves no image.
    updateEngineWithoutRepaint();
    if (tryToRestorePreviousFrame()) {
        mMissingFrameLogged = false;
        return;
    }
    if (!mMissingFrameLogged) {
        mMissingFrameLogged = true;
        int width = 0;
        int height = 0;
        getViewport(width, height);
        oxLogObject(oxLogType::WARNING, "gl", oxLog::msInstance, nullptr)
            << "No frame to show: the pipeline left no \"" << kOutTextureName << "\" of " << width << " x "
            << height << " pixels";
    }
}

bool oxOpenGLEngine::screenShot(oxImage*& image)
{
    TextureReference texture = findOutTexture();
    if (!texture.isValid()) {
        privateRestorePreviousFrame();
        texture = findOutTexture();
    }
    if (!texture.isValid())
        return false;
    return DownloadTextureAsRgba(texture, image);
}

bool oxOpenGLEngine::DownloadTextureAsRgba(const TextureReference& texture, oxImage*& image)
{
    if (!texture.isValid())
        return false;
    const int width = texture.getDescriptor().width;
    const int height = texture.getDescriptor().height;
    if (width <= 0 || height <= 0)
        return false;
    const bool fits = image && image->GetFormat() == oxImage::IT_RGBA8888 && image->GetDimension() == 2 &&
                      image->GetBound(0) == width && image->GetBound(1) == height && image->GetData();
    if (!fits) {
        // A counted image belongs to its holders: deleting it would leave
        // them dangling. The caller's pointer simply moves to the new image.
        if (image && image->GetReferences() == 0)
            delete image;
        image = new oxImage(oxImage::IT_RGBA8888, width, height, new unsigned char[std::size_t(width) * height * 4],
                            "");
    }
    // A bound pack buffer would take the pixels instead of the image.
    GLint packBuffer = 0;
    glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &packBuffer);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glBindTexture(GL_TEXTURE_2D, texture.getTextureId());
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, image->GetData());
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, GLuint(packBuffer));
    return true;
}

} // namespace ox
