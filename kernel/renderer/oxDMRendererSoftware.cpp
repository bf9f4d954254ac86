/*
 * Builds the software rendering engine and answers picks and thumbnail requests with it. The setup
 * creates the engine, the pass list, the draw buffers and the ghost hierarchy, then connects the
 * controllers. A pick turns a point into a pixel, asks the engine for the object id and depth
 * there, and rebuilds the position along the camera's ray. A thumbnail request is taken from the
 * capture controller, drawn, fitted and closed in a single call. Both rely on the hierarchy
 * updater and the capture controller that the setup creates.
 */
#include "kernel/renderer/oxDMRenderer.h"

#include "kernel/application/oxDMIApplication.h"
#include "kernel/materials/kydMaterialManager.h"
#include "kernel/renderer/SoftwareGhostSelector.h"
#include "kernel/renderer/SoftwareHierarchyUpdater.h"
#include "kernel/renderer/SoftwarePassSceneUpdate.h"
#include "kernel/renderer/SoftwareThumbnailRenderer.h"
#include "kernel/renderer/kydCaptureImage.h"

#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/camera/oxCameraNode.h"
#include "scenegraph/engine/oxGenericPassPipeline.h"
#include "scenegraph/engine/oxHighlightPulse.h"
#include "scenegraph/requests/oxResourceController.h"
#include "softrenderer/effects/oxSoftwareRendererPassAccumulateFrames.h"
#include "softrenderer/effects/oxSoftwareRendererPassBlendWithGhost.h"
#include "softrenderer/effects/oxSoftwareRendererPassComputeLighting.h"
#include "softrenderer/effects/oxSoftwareRendererPassReorderBuffer.h"
#include "softrenderer/engine/oxSoftwareRendererEngine.h"
#include "softrenderer/engine/oxSoftwareRendererPassInitDrawBuffers.h"
#include "softrenderer/engine/oxSoftwareRendererPassRasterization.h"
#include "softrenderer/engine/oxSoftwareRendererPassSwapGhostBuffers.h"
#include "softrenderer/engine/oxSoftwareRenderingContext.h"
#include "softrenderer/engine/srSceneHierarchy.h"
#include "softrenderer/lines/oxSoftwareRendererPassLineRasterization.h"
#include "softrenderer/raster/srDrawBuffer.h"

#include "platform/wm4/Wm4Vector2.h"

#include <QtCore/QSettings>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <utility>

namespace kyd {

namespace {

inline constexpr const char* kSoftwareConfiguration = "standard";

} // namespace

void oxDMRenderer::initializeSoftwareEngine(QSettings& settings, oxDMIApplication* application)
{
    // mOwnedEngine owns the engine; mEngine and the local pointer merely refer to it.
    mOwnedEngine = std::make_unique<ox::oxSoftwareRendererEngine>();
    auto* engine = static_cast<ox::oxSoftwareRendererEngine*>(mOwnedEngine.get());
    mEngine = engine;
    // A setting that is absent or not a number reads as 0, and that 0 is handed to the engine as
    // it is.
    const int cores = settings.value(QStringLiteral("engine/coreNumber"), 0).toInt();
    std::cout << "using " << cores << " threads" << std::endl;
    // A negative count would wrap to the engine's largest.
    engine->setCoreNumber(uint32_t(std::max(cores, 0)));

    // The passes, the configuration and the activation below share this name; activating under
    // another one would not select this configuration.
    const std::string name = kSoftwareConfiguration;
    auto* update = new SoftwarePassSceneUpdate(name);
    // The swap, rasterization and lighting objects stand twice in the list, once for the ghost
    // round and once for the solid round, so state kept in them carries over between the rounds.
    // The first swap turns to the ghost buffers and the second turns back; an odd number of swaps
    // would leave the blend and line passes with the wrong buffers.
    auto* swap = new ox::oxSoftwareRendererPassSwapGhostBuffers(name);
    auto* rasterization = new ox::oxSoftwareRendererPassRasterization(name);
    auto* lighting = new ox::oxSoftwareRendererPassComputeLighting(name);
    auto* lines = new ox::oxSoftwareRendererPassLineRasterization(name);
    lighting->setRootLightNode(mAllFeatures);
    lines->setRootLineNode(mAllFeatures);
    ox::oxGenericPassPipeline::Configuration configuration(name, "software pass");
    // The ghosts are drawn first into the ghost buffers, then the swap
    // brings the main buffers back for the solid round.
    for (ox::oxGenericPass* pass : std::initializer_list<ox::oxGenericPass*>{
             update, new ox::oxSoftwareRendererPassInitDrawBuffers(name), swap, rasterization, lighting, swap,
             rasterization, lighting, new ox::oxSoftwareRendererPassBlendWithGhost(name), lines,
             new ox::oxSoftwareRendererPassReorderBuffer(name), new ox::oxSoftwareRendererPassAccumulateFrames(name)})
        configuration.pushPass(pass);
    ox::oxGenericPassPipeline* pipeline = engine->getPipeline();
    (void)pipeline->addConfiguration(configuration, false);
    mSceneUpdatePass = update;

    ox::oxSoftwareRenderingContext* context = engine->getSoftwareContext();
    // A draw buffer the context already has is kept. This one must exist before the ghost buffer,
    // which takes its tile size from it.
    if (!context->drawBuffer)
        context->drawBuffer = new sr::srDrawBuffer;
    if (!context->ghostDrawBuffer) {
        auto* ghostBuffer = new sr::srDrawBuffer;
        ghostBuffer->editScreenBuffer().setContents(sr::srScreenBuffer::eDepth);
        // Both buffers use the same tile size, so that a tile covers the same pixels in either
        // when they are swapped and blended.
        ghostBuffer->setTilePixelSize(context->drawBuffer->getTilePixelSize());
        context->ghostDrawBuffer = ghostBuffer;
    }
    // The engine and the context get the same hierarchy object, so the ghosts written through one
    // are seen through the other.
    auto* ghost = new sr::srSceneHierarchy;
    engine->setGhostSceneHierarchy(ghost);
    context->ghostSceneHierarchy = ghost;
    mHierarchyUpdater = std::make_unique<SoftwareHierarchyUpdater>();
    mHierarchyUpdater->setApplication(application);
    // The context holds a plain pointer while the renderer keeps ownership, so replacing
    // mHierarchyUpdater means setting this again.
    context->hierarchyUpdater = mHierarchyUpdater.get();
    (void)pipeline->activateConfiguration(name, true);

    // The pulse darkens the kept average's highlight as the deferred engine
    // darkens its own; a frozen pulse shows the highlight as drawn.
    engine->setHighlightShadeSource([application] {
        // The lambda runs after this method has returned and holds the application by plain
        // pointer, so the application must outlive its use. The material manager is looked up
        // afresh on each call.
        const kydMaterialManager* materials = application ? application->getMaterialManager() : nullptr;
        if (!materials || !materials->getPulseEnabled())
            return 1.0f;
        const float low = kydMaterialManager::PulseEnd(0);
        const float high = kydMaterialManager::PulseEnd(1);
        // Rescales the pulse to run from 0 at the low end to 1 at the high end. With ends of 0.2
        // and 1.0, for example, a pulse of 0.6 gives 0.5.
        return ox::HighlightPulseShade((materials->getPulse() - low) / (high - low));
    });
    engine->setLODPolicy(mLodPolicy.get());
    engine->setGhostGeometrySelector(mGhostSelector.get());
    mEngineType = SoftwareEngine;
    mEngine->installController(&mAnalyzer);
    mEngine->installController(this);
    mResourceController = std::make_unique<ox::oxResourceController>(mEngine, 1);
    mEngine->installController(mResourceController.get());
    update->setSceneAnalyzer(&mAnalyzer);
    update->setCutPlaneRoot(mAllFeatures);
    mCaptureController = std::make_unique<KydCaptureController>(true);
    mEngine->installController(mCaptureController.get());
    mSoftwareCapture = true;
    mSoftwareThumbnails = std::make_unique<SoftwareThumbnailRenderer>();
    // The thumbnail renderer borrows the capture controller, so the controller has to be created
    // first.
    mSoftwareThumbnails->setCaptureController(mCaptureController.get());
    mSoftwareThumbnails->setRenderer(this);
}

bool oxDMRenderer::SoftwarePickPixel(const Wm4::Vector2<float>& centre, int width, int height, unsigned& x, unsigned& y)
{
    // An empty viewport has no pixel to give: x and y are left unwritten and the caller must test
    // the result.
    if (width <= 0 || height <= 0)
        return false;
    // The right and top edges (1) fall one past the buffer: they read the
    // last pixel. Outside [-1, 1] and NaN are held to the edges too.
    const auto toPixel = [](float c, int size) {
        // Maps -1..1 onto the buffer. For a width of 800, -1 gives 0, 0 gives 400, and 1 gives
        // 800, which is then held to 799.
        const double p = std::trunc((double(c) + 1.0) * 0.5 * double(size));
        // Written as a negated test so that NaN lands here too; p <= 0.0 would let it through to
        // the conversion, which is undefined for NaN and for negative values.
        if (!(p > 0.0))
            return 0u;
        return unsigned(std::min(p, double(size - 1)));
    };
    x = toPixel(centre.X(), width);
    y = toPixel(centre.Y(), height);
    return true;
}

void oxDMRenderer::softwarePick(const Wm4::Vector2<float>& centre, std::unique_ptr<KydPickingListener> listener,
                                std::unique_ptr<KydPickingBasicUserData> userData)
{
    // Null when the engine is of another kind. The size then stays 0 x 0 and the pick is answered
    // as a miss.
    auto* engine = dynamic_cast<ox::oxSoftwareRendererEngine*>(mEngine);
    int width = 0;
    int height = 0;
    if (engine)
        engine->getViewport(width, height);
    unsigned px = 0;
    unsigned py = 0;
    std::vector<KydPickingResult> results;
    // A miss is answered too, with no results, so the listener is not left waiting. Either path
    // calls answerPick once, because the listener and user data are moved into it.
    if (!engine || !SoftwarePickPixel(centre, width, height, px, py)) {
        answerPick(results, std::move(listener), std::move(userData));
        return;
    }
    float depth = 0.5f;
    Wm4::Vector3<float> normal(0.0f, 0.0f, 0.0f);
    unsigned id = engine->pickObjectId(px, py, &depth, &normal);
    // An infinite or NaN depth gives no usable position, so the hit is dropped: id 0 stands for no
    // object.
    if (!std::isfinite(depth))
        id = 0;
    const ox::oxCameraNode* cameraNode = engine->getCameraNode();
    const ox::oxCamera* camera = cameraNode ? cameraNode->getCamera() : nullptr;
    // For a perspective camera the depth is made to count from the near plane: a depth of 12 with
    // the near plane at 2 goes 10 along the ray.
    if (camera && camera->isPerspective())
        depth -= camera->GetDMin();
    ox::oxObject* object = mHierarchyUpdater && id != 0 ? mHierarchyUpdater->getObjectFromId(id) : nullptr;
    auto* node = ox::oxStaticCast<ox::oxSpatial>(object);
    // The context's camera is preferred for the ray, and the camera node's serves when the context
    // has none.
    const ox::oxCamera* rayCamera = engine->getSoftwareContext()->camera;
    if (!rayCamera)
        rayCamera = camera;
    if (node && rayCamera) {
        Wm4::Vector3<float> origin;
        Wm4::Vector3<float> direction;
        (void)rayCamera->getPickRay(float(px) / float(width), float(py) / float(height), origin, direction);
        KydPickingResult result;
        // Reads userData, so it has to come before the move into answerPick.
        result.instanceId = pickedInstance(node, userData && userData->exactInstance);
        result.position = origin + direction * depth;
        result.normal = normal;
        results.push_back(result);
    }
    answerPick(results, std::move(listener), std::move(userData));
}

void oxDMRenderer::getSoftwareThumbnail(QImage& picture, uint32_t& id, bool& ready)
{
    // Cleared first: on the early return below the caller's picture and id are untouched and this
    // flag tells it so.
    ready = false;
    if (!mCaptureController || !mCaptureController->isActive())
        return;
    KydCaptureController::Request& request = mCaptureController->editRequest();
    if (mSoftwareThumbnails && mSoftwareThumbnails->render()) {
        // The request's picture is both source and target, so the drawn image is held separately
        // while it is cropped to its content and fitted.
        const QImage drawn = request.picture;
        request.picture =
            kydCaptureImage::fit(drawn, kydCaptureImage::findContentBox(drawn), request.width, request.height);
    } else {
        request.picture = QImage();
    }
    // Ready even when drawing failed: the request is over, and its null
    // picture tells the thumbnail manager so.
    picture = request.picture;
    id = request.id;
    // The picture and id are taken out beforehand, because the reset acts on the very request that
    // the reference points to.
    mCaptureController->setActive(false);
    request.reset(false);
    ready = true;
}

} // namespace kyd
