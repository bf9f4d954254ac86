/*
 * Draws a requested thumbnail inside the main OpenGL frame and reads it back as an image. run
 * checks that a request is due, saves the shared context state and calls drawCapture, which draws
 * the visible set through the sub-pipeline with the requested material and texture and then gives
 * the geometries their own states back. While the batch pass reports that resources are not ready,
 * the picture stays null and the capture is tried again in the next frame, up to a limit. The
 * context, the geometries and the visible set are shared with the rest of the frame, so changes to
 * them have to be undone before run returns.
 */
#include "kernel/renderer/oxGLCapturePass.h"

#include "kernel/passes/kydLayerTextures.h"
#include "kernel/passes/oxGLBuildCaptureBatchesPass.h"
#include "kernel/renderer/KydCaptureController.h"
#include "kernel/renderer/kydCaptureImage.h"
#include "kernel/renderer/kydDefaultLights.h"
#include "kernel/renderer/oxDMRenderer.h"

#include "rendering/passes/oxOpenGLPassRenderingContext.h"
#include "rendering/passes/oxPassTextures.h"
#include "rendering/targets/TextureManager.h"

#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/engine/oxGenericPassPipeline.h"
#include "scenegraph/engine/oxPipelineVariables.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/nodes/oxScene.h"
#include "scenegraph/images/oxImage.h"
#include "scenegraph/textures/oxCubeTexture.h"
#include "scenegraph/textures/oxTexture.h"

#include "platform/wm4/Wm4Sphere3.h"

#include <GL/glew.h>

#include <algorithm>
#include <vector>

namespace kyd {

namespace {

// Material and texture changes of a geometry: its shader variant follows.
constexpr uint32_t kMaterialDirtyFlags = 0x1200;

void markMaterialChanged(ox::oxBaseGeometry* geometry)
{
    // Call this after the new states are set: the description is refreshed from the geometry as it
    // stands.
    geometry->setDirty(kMaterialDirtyFlags, false, false);
    if (auto* full = ox::oxStaticCast<ox::oxGeometry>(geometry))
        full->updateObjectDescription();
}

} // namespace

kydCapturePassInterface::~kydCapturePassInterface() = default;

const std::vector<ox::oxRenderableSpatial*>& kydCapturePassInterface::getVisibleSet() const
{
    // Without a controller the member set is returned, so callers get a valid reference and need
    // no null test.
    return mController ? mController->getVisibleSet() : mNoVisibleSet;
}

std::vector<ox::oxRenderableSpatial*>& kydCapturePassInterface::editVisibleSet()
{
    return mController ? mController->editVisibleSet() : mNoVisibleSet;
}

oxGLCapturePass::oxGLCapturePass(oxDMRenderer* renderer, const std::string& applicationName)
    : ox::oxOpenGLMetaPass(applicationName)
{
    setRenderer(renderer);
}

oxGLCapturePass::~oxGLCapturePass() = default;

uint32_t oxGLCapturePass::getResourceValidationMask() const
{
    // Combines the resource types into one mask.
    return ox::oxTexture::GetResourceType() | ox::oxIndexBuffer::GetResourceType() |
           ox::oxVertexBuffer::GetResourceType();
}

void oxGLCapturePass::declareGlobalVariableForSubPipeline(ox::oxGenericPassPipeline* pipeline,
                                                          ox::oxGenericPassPipelineCompileContext* context)
{
    // The pipeline receives addresses, not values. The members must therefore stay in place while
    // it is in use, and the controller should be set beforehand, or the address is that of the
    // fallback set.
    pipeline->declareGlobalVariable(ox::pipelinevar::kVisibleSet, ox::pipelinevar::kVisibleSetType, &editVisibleSet(),
                                    context);
    pipeline->declareGlobalVariable(ox::pipelinevar::kUseLightVolumeOptimizations, ox::pipelinevar::kBoolType,
                                    &mUseLightVolumeOptimizations, context);
    pipeline->declareGlobalVariable(ox::pipelinevar::kLightPassType, ox::pipelinevar::kIntType, &mLightPassType,
                                    context);
    pipeline->declareGlobalVariable(ox::pipelinevar::kRequestedMaterialState,
                                    ox::pipelinevar::kRequestedMaterialStateType, &mRequestedMaterial, context);
    pipeline->declareGlobalVariable(ox::pipelinevar::kRequestedTextureState,
                                    ox::pipelinevar::kRequestedTextureStateType, &mRequestedTexture, context);
}

void oxGLCapturePass::run()
{
    ox::oxOpenGLPassRenderingContext* context = mCurrentContext;
    // A request made after the controllers ran this frame has no camera and
    // no visible set yet: the set still lists the previous capture's
    // geometries, which may be gone.
    if (!mController || !mController->isActive() || mController->isPending() || !context) {
        // A capture given up midway must not leave its count to the next one, which would then run
        // out of frames early.
        mNotReadyFrames = 0;
        return;
    }
    ox::TextureManager* textures = context->mTextureMgr;
    if (textures)
        textures->pushContext();
    // These belong to the main frame's context. They are saved here and put back after the
    // capture, or the view would lose its wireframe or culling mode.
    const bool wireframe = context->mWireframe;
    const bool culling = context->mBackFaceCulling;
    ox::oxCamera* camera = context->getCamera();
    context->mWireframe = false;
    context->mBackFaceCulling = false;
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);

    drawCapture(*context);

    // Without a batch pass there is nothing to wait for, so the picture counts as ready at once.
    mPictureReady = mBatchPass ? mBatchPass->isReady() : true;
    // drawCapture adds 1 for each frame that is not ready. The tenth brings the count to 10, which
    // still waits; the eleventh makes it 11 and ends the request with the null picture that
    // drawCapture left.
    if (mNotReadyFrames > kMaxNotReadyFrames) {
        mPictureReady = true;
        mNotReadyFrames = 0;
    }

    context->setCamera(camera);
    context->mWireframe = wireframe;
    context->mBackFaceCulling = culling;
    if (textures)
        textures->popContext();
}

void oxGLCapturePass::drawCapture(ox::oxOpenGLPassRenderingContext& context)
{
    KydCaptureController::Request& request = mController->editRequest();
    const ox::oxBoundingVolume& bound = mController->getBoundingVolume();
    // Fits the default lights to the sphere around the captured content and turns them with the
    // request's view directions.
    if (mRenderer)
        mRenderer->updateThumbnailDefaultLights(Wm4::Sphere3<float>(bound.getCenter(), bound.getRadius()),
                                                request.direction, request.up, request.right);
    ox::oxScene* scene = request.scene.get();
    if (scene)
        scene->UpdateGS_Flags();
    // Leaves before the clear colour or a material has been changed, so there is nothing to
    // restore on this path.
    if (mController->getVisibleSet().empty() || !scene)
        return;

    // Set before the context is copied below, so that the copy starts with the request's
    // background. The old colour returns on the last line; a new early return in between would
    // leave the view with the thumbnail's background.
    const Wm4::ColorRGBA clearColour = context.mClearColor;
    context.mClearColor = request.background;
    // A request for 2000 x 300 is drawn at 512 x 300, and one for 0 becomes 1. The final fit works
    // to the unclamped request size.
    const int width = std::clamp(request.width, 1, kMaxCaptureSize);
    const int height = std::clamp(request.height, 1, kMaxCaptureSize);

    // Viewport, size, camera, scene and ambient colour are changed on this copy, which leaves the
    // main context's own values alone.
    ox::oxOpenGLPassRenderingContext capture(context);
    capture.setViewport(Wm4::Vector2<int>(width, height), false, Wm4::Vector2<int>(0, 0));
    capture.setContextSize(Wm4::Vector2<int>(width, height));
    capture.setCamera(mController->getCamera());
    capture.mScene = scene;
    capture.mAmbientColor = scene->getAmbiant();

    // From here to restoreMaterials the geometries carry the capture's states, so nothing may
    // return in between.
    overrideMaterials();
    if (mBatchPass)
        mBatchPass->setBlankMaterialMode(request.blankMaterial);
    (void)scene->editWorldBound().setBoxExtent(Wm4::Vector3<float>::ZERO);
    drawWithSubPipeline(&capture);
    restoreMaterials();
    // An environment map set during the capture would be lost with the copy, so the main context
    // takes it over if it has none.
    if (!context.mEnvironmentMap && capture.mEnvironmentMap)
        context.mEnvironmentMap = capture.mEnvironmentMap;
    scene->Clean_Flags();
    // The passes after this one draw the view at its own size.
    context.setViewport(context.getViewportSize(), context.isViewportLinkedToRenderer(), context.getViewportOrigin());

    // Asked after the draw, since it is this frame's result that decides between reading back and
    // trying again.
    const bool ready = !mBatchPass || mBatchPass->isReady();
    const ox::TextureReference lit = ready && context.mTextureMgr
                                         ? context.mTextureMgr->tryRequestNamedTexture(
                                               ox::kOutTextureName, LitPictureDescription(width, height))
                                         : ox::TextureReference();
    if (ready) {
        mNotReadyFrames = 0;
        // Cleared first, so a lit texture that cannot be found leaves a null picture and not the
        // previous one.
        request.picture = QImage();
        // The lit picture in floats and the depth that tells the drawn
        // pixels from the background: a thumbnail shows the display tone as
        // the screen does.
        const ox::TextureReference depth =
            lit.isValid() ? context.mTextureMgr->tryRequestNamedTexture(
                                mDepthTextureName, GBufferDepthDescription(ox::TM_STATIC, width, height))
                          : ox::TextureReference();
        // A valid lit texture also means that the texture manager exists, which is why the depth
        // request above needs no test of its own.
        if (lit.isValid()) {
            // Four floats per pixel. Widening before the multiplication keeps the product in
            // size_t; the largest capture, 512 x 512, takes 1,048,576 floats.
            std::vector<float> pixels(std::size_t(width) * std::size_t(height) * 4);
            // Without a depth every pixel counts as drawn.
            std::vector<float> depths(std::size_t(width) * std::size_t(height), 0.0f);
            // Rows are read without padding, which is how the vectors are sized.
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glBindTexture(GL_TEXTURE_2D, lit.getTextureId());
            // Waits until the GPU has finished drawing the texture, so a capture costs the frame
            // this delay once it is ready.
            glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, pixels.data());
            if (depth.isValid()) {
                glBindTexture(GL_TEXTURE_2D, depth.getTextureId());
                glGetTexImage(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, GL_FLOAT, depths.data());
            }
            glBindTexture(GL_TEXTURE_2D, 0);
            const QImage drawn =
                kydCaptureImage::fromLitReadBack(pixels.data(), depths.data(), width, height, kThumbnailExposure);
            request.picture = kydCaptureImage::fit(drawn, kydCaptureImage::findContentBox(drawn), request.width,
                                                   request.height);
        }
    } else {
        ++mNotReadyFrames;
        request.picture = QImage();
    }
    context.mClearColor = clearColour;
}

void oxGLCapturePass::overrideMaterials()
{
    KydCaptureController::Request& request = mController->editRequest();
    // Plain pointers whose objects the request keeps alive; restoreMaterials sets them back to
    // null.
    mRequestedMaterial = request.material.get();
    mRequestedTexture = request.texture.get();
    for (ox::oxRenderableSpatial* item : mController->getVisibleSet()) {
        auto* geometry = ox::oxStaticCast<ox::oxBaseGeometry>(item);
        if (!geometry)
            continue;
        // Saves at first sight only. If the set lists a geometry twice, the second visit would
        // otherwise store the override as the original.
        if (mSavedMaterials.find(geometry) == mSavedMaterials.end())
            mSavedMaterials.emplace(geometry, SavedStates{ox::oxPointer<ox::oxMaterialState>(geometry->editMaterialState(false)),
                                                          ox::oxPointer<ox::oxTextureState>(geometry->editTextureState(false))});
        // The two differ on null: without a requested material the geometry keeps its own, but
        // without a requested texture it is drawn with no texture state.
        if (request.material)
            geometry->setMaterialState(request.material.get(), false);
        geometry->setTextureState(request.texture.get(), false);
        markMaterialChanged(geometry);
    }
}

void oxGLCapturePass::restoreMaterials()
{
    // Walks the visible set again, so the set must not change during the draw: a geometry that
    // dropped out of it would keep the override.
    for (ox::oxRenderableSpatial* item : mController->getVisibleSet()) {
        auto* geometry = ox::oxStaticCast<ox::oxBaseGeometry>(item);
        const auto saved = geometry ? mSavedMaterials.find(geometry) : mSavedMaterials.end();
        if (saved == mSavedMaterials.end())
            continue;
        // Also when it had none: the override must not outlive the capture.
        geometry->setMaterialState(saved->second.material.get(), false);
        geometry->setTextureState(saved->second.texture.get(), false);
        markMaterialChanged(geometry);
    }
    // Releases the held states and lets the next capture save afresh; an entry left behind would
    // later bring back an outdated material.
    mSavedMaterials.clear();
    mRequestedMaterial = nullptr;
    mRequestedTexture = nullptr;
}

} // namespace kyd
