/*
 * Draws the capture controller's request into a picture with a software engine of its own. render
 * frames the request, puts the request's material and texture on the geometries, draws them
 * through mUpdater and then puts the saved states back. mGeometries links the steps:
 * overrideStates fills it, the updater reads it as its geometry source, and restoreStates walks it
 * beside the saved states.
 */
#include "kernel/renderer/SoftwareThumbnailRenderer.h"

#include "kernel/renderer/KydCaptureController.h"
#include "kernel/renderer/kydDefaultLights.h"
#include "kernel/renderer/oxDMRenderer.h"

#include "softrenderer/effects/oxSoftwareRendererPassComputeLighting.h"

#include "platform/wm4/Wm4Sphere3.h"
#include "scenegraph/engine/oxGenericPassPipeline.h"
#include "scenegraph/geometry/oxBaseGeometry.h"
#include "scenegraph/nodes/oxScene.h"
#include "softrenderer/engine/oxSoftwareRendererEngine.h"
#include "softrenderer/engine/oxSoftwareRenderingContext.h"

#include <algorithm>
#include <cstring>

namespace kyd {

SoftwareThumbnailRenderer::SoftwareThumbnailRenderer()
{
    // The updater keeps the address of this list, not a copy, so the list is refilled in place for
    // each capture.
    mUpdater.setGeometrySource(&mGeometries);
}

SoftwareThumbnailRenderer::~SoftwareThumbnailRenderer()
{
    // The engine's context points at the updater, which goes after it.
    mEngine.reset();
}

void SoftwareThumbnailRenderer::overrideStates()
{
    const KydCaptureController::Request& request = mController->getRequest();
    // The three lists are parallel: entry i of each belongs to the same geometry. They are cleared
    // together, and a skipped item enters none of them.
    mGeometries.clear();
    mSavedMaterials.clear();
    mSavedTextures.clear();
    for (ox::oxRenderableSpatial* item : mController->getVisibleSet()) {
        auto* geometry = ox::oxStaticCast<ox::oxBaseGeometry>(item);
        if (!geometry)
            continue;
        mGeometries.push_back(item);
        // The own states are read before the setters below replace them.
        mSavedMaterials.emplace_back(geometry->editMaterialState(false));
        mSavedTextures.emplace_back(geometry->editTextureState(false));
        // Without a request material the geometry keeps its own. The texture is replaced in any
        // case, so a null request texture takes the geometry's texture away.
        if (request.material)
            geometry->setMaterialState(request.material.get(), false);
        geometry->setTextureState(request.texture.get(), false);
        geometry->setDirty(0x1200, false, false);
        geometry->updateObjectDescription();
    }
}

void SoftwareThumbnailRenderer::restoreStates()
{
    // mGeometries is left filled here; render clears it once the engine has let go of the scene.
    for (std::size_t i = 0; i < mGeometries.size(); ++i) {
        auto* geometry = ox::oxStaticCast<ox::oxBaseGeometry>(mGeometries[i]);
        // Also when it had none: the override must not outlive the capture.
        geometry->setMaterialState(mSavedMaterials[i].get(), false);
        geometry->setTextureState(mSavedTextures[i].get(), false);
        geometry->setDirty(0x1200, false, false);
    }
    mSavedMaterials.clear();
    mSavedTextures.clear();
}

bool SoftwareThumbnailRenderer::render()
{
    if (!mController || !mRenderer)
        return false;
    // The engine is made on the first capture and kept, so this setup runs once.
    if (!mEngine) {
        mEngine = std::make_unique<ox::oxSoftwareRendererEngine>();
        mEngine->setCoreNumber(1);
        mEngine->initializeDefaultPipeline(0);
        if (ox::oxGenericPassPipeline* pipeline = mEngine->getPipeline()) {
            // The exposure is set in every configuration, not just the one activated below.
            for (const ox::oxGenericPassPipeline::Configuration& configuration : pipeline->getConfigurations())
                for (ox::oxGenericPass* pass : configuration.passes)
                    if (auto* lighting = dynamic_cast<ox::oxSoftwareRendererPassComputeLighting*>(pass))
                        lighting->editComputation().setExposure(kThumbnailExposure);
            (void)pipeline->activateConfiguration("standard", true);
        }
        // Alpha 0 leaves the picture transparent where nothing is drawn.
        mEngine->setBackgroundColor(Wm4::ColorRGBA(0.0f, 0.0f, 0.0f, 0.0f));
        mEngine->getSoftwareContext()->hierarchyUpdater = &mUpdater;
    }
    // The controller frames the request once per frame; a request made
    // since is framed here, so that it is never drawn with the last camera.
    if (mController->isPending())
        mController->updateController(nullptr);
    // Taken after the framing above, so the directions passed to the lights belong to this
    // request.
    KydCaptureController::Request& request = mController->editRequest();
    const ox::oxBoundingVolume& bound = mController->getBoundingVolume();
    mRenderer->updateThumbnailDefaultLights(Wm4::Sphere3<float>(bound.getCenter(), bound.getRadius()),
                                            request.direction, request.up, request.right);
    if (request.scene)
        request.scene->UpdateGS_Flags();
    // From here to restoreStates there must be no early return: the geometries carry the request's
    // states and would keep them.
    overrideStates();

    // A width of 0 or less becomes 1. The clamped sizes, not the requested ones, are used for the
    // context, viewport and picture, so the copy below stays in step with the pixels.
    const int width = std::clamp(request.width, 1, kMaxSize);
    const int height = std::clamp(request.height, 1, kMaxSize);
    mEngine->resizeContext(Wm4::Vector2<int>(width, height));
    mEngine->setViewport(Wm4::Vector2<int>(0, 0), Wm4::Vector2<int>(width, height));
    mEngine->setScene(request.scene.get());
    mEngine->setCameraNode(mController->getCameraNode());
    // The geometries come from the request, not from the scene: the scene
    // only brings the lights.
    mEngine->getSoftwareContext()->sceneChanged = true;

    unsigned char* pixels = nullptr;
    // Without a scene nothing is drawn and pixels stays null, which delete[] accepts.
    const bool drawn = request.scene && mEngine->renderToImageARGB32(pixels);
    if (drawn) {
        QImage picture(width, height, QImage::Format_ARGB32_Premultiplied);
        // Rows are copied one by one into the picture's own memory: at width 256, row 2 starts at
        // byte 2 * 256 * 4 = 2048. The picture therefore does not depend on the pixels freed
        // below.
        for (int row = 0; row < height; ++row)
            std::memcpy(picture.scanLine(row), pixels + std::size_t(row) * std::size_t(width) * 4,
                        std::size_t(width) * 4);
        request.picture = picture;
    } else {
        // A failed capture clears the picture, so an earlier one is not taken for its result.
        request.picture = QImage();
    }
    // The engine's pixel array belongs to this method once returned.
    delete[] pixels;
    // Runs after a failed draw too, and before mGeometries is cleared, since it needs that list to
    // find the geometries.
    restoreStates();
    // Nothing of the request may stay referenced by the engine between captures.
    mEngine->setScene(nullptr);
    mEngine->setCameraNode(nullptr);
    mGeometries.clear();
    return drawn;
}

} // namespace kyd
