#include "softrenderer/engine/oxSoftwareRendererEngine.h"

#include "softrenderer/effects/oxSoftwareRendererPassAccumulateFrames.h"
#include "softrenderer/effects/oxSoftwareRendererPassBlendWithGhost.h"
#include "softrenderer/effects/oxSoftwareRendererPassComputeLighting.h"
#include "softrenderer/effects/oxSoftwareRendererPassGeometryContouring.h"
#include "softrenderer/effects/oxSoftwareRendererPassReorderBuffer.h"
#include "softrenderer/engine/oxSoftwareRendererPassInitDrawBuffers.h"
#include "softrenderer/engine/oxSoftwareRendererPassRasterization.h"
#include "softrenderer/engine/oxSoftwareRendererPassSceneUpdate.h"
#include "softrenderer/engine/oxSoftwareRendererPassSwapGhostBuffers.h"
#include "softrenderer/engine/oxSoftwareRenderingContext.h"
#include "softrenderer/lines/oxSoftwareRendererPassLineRasterization.h"
#include "softrenderer/engine/srSceneHierarchy.h"
#include "softrenderer/engine/srStandardSceneHierarchyUpdater.h"
#include "softrenderer/raster/srColorBuffer.h"
#include "softrenderer/raster/srDrawBuffer.h"

#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/camera/oxCameraNode.h"
#include "scenegraph/engine/ox3DViewCoreInterface.h"
#include "scenegraph/engine/oxGenericPassPipeline.h"
#include "scenegraph/images/oxImage.h"
#include "scenegraph/nodes/oxScene.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

namespace ox {

namespace {

constexpr uint32_t kWorldChanges = SF_CULLING_HIDDEN | SF_CULLING_BY_BOUND | SF_CULLING_SHOWN | SF_WORLD_BOUND |
                                   SF_GEOMETRY;

} // namespace

struct oxSoftwareRendererEngine::Private {
    std::unique_ptr<sr::srSceneHierarchy> sceneHierarchy = std::make_unique<sr::srSceneHierarchy>();
    std::unique_ptr<sr::srSceneHierarchy> ghostSceneHierarchy;
    std::unique_ptr<sr::srStandardSceneHierarchyUpdater> hierarchyUpdater =
        std::make_unique<sr::srStandardSceneHierarchyUpdater>();
    bool frameValid = false;
};

oxSoftwareRendererEngine::oxSoftwareRendererEngine()
    : mPrivate(std::make_unique<Private>())
{
    auto context = std::make_unique<oxSoftwareRenderingContext>(this);
    context->sceneHierarchy = mPrivate->sceneHierarchy.get();
    context->hierarchyUpdater = mPrivate->hierarchyUpdater.get();
    mContext = context.get();
    mRenderingContext = context.release();
    setUseViewGlContext(false);
    // Frames are asked for by a change, then by the engine itself until the
    // average holds all its sub-frames: a still view then draws nothing, and
    // the view is not repainted with the same picture at every tick.
    setNbDrawAfterLastChange(0);
}

oxSoftwareRendererEngine::~oxSoftwareRendererEngine()
{
    // The context goes before the hierarchies and the updater it points at.
    delete mRenderingContext;
    mRenderingContext = nullptr;
    mContext = nullptr;
}

void oxSoftwareRendererEngine::setCoreNumber(uint32_t n)
{
    if (!mContext)
        return;
    const uint32_t limit = std::max(64u, std::thread::hardware_concurrency());
    mContext->coreNumber = std::clamp(n, 1u, limit);
}

void oxSoftwareRendererEngine::setScene(oxScene* scene)
{
    oxEngineInterface::setScene(scene);
    if (mContext) {
        mContext->scene = scene;
        mContext->sceneChanged = true;
        mContext->lightsChanged = true;
    }
    mPrivate->hierarchyUpdater->setCurrentScene(scene);
    mPrivate->frameValid = false;
}

bool oxSoftwareRendererEngine::isReady() const
{
    return mScene && mCameraNode;
}

void oxSoftwareRendererEngine::setGhostSceneHierarchy(sr::srSceneHierarchy* hierarchy)
{
    // The context must not keep pointing at the hierarchy deleted here (it
    // may also be the main one between the swaps of a ghost frame).
    if (mContext && mPrivate->ghostSceneHierarchy) {
        if (mContext->ghostSceneHierarchy == mPrivate->ghostSceneHierarchy.get())
            mContext->ghostSceneHierarchy = nullptr;
        if (mContext->sceneHierarchy == mPrivate->ghostSceneHierarchy.get())
            mContext->sceneHierarchy = mPrivate->sceneHierarchy.get();
    }
    mPrivate->ghostSceneHierarchy.reset(hierarchy);
}

sr::srSceneHierarchy* oxSoftwareRendererEngine::getGhostSceneHierarchy() const
{
    return mPrivate->ghostSceneHierarchy.get();
}

sr::srSceneHierarchy* oxSoftwareRendererEngine::getSceneHierarchy() const
{
    return mPrivate->sceneHierarchy.get();
}

void oxSoftwareRendererEngine::setGhostGeometrySelector(sr::srGhostGeometrySelector* selector)
{
    mPrivate->hierarchyUpdater->setGhostGeometrySelector(selector);
}

void oxSoftwareRendererEngine::setLODPolicy(oxLODPolicy* policy)
{
    mPrivate->hierarchyUpdater->setLODPolicy(policy);
}

sr::srStandardSceneHierarchyUpdater& oxSoftwareRendererEngine::editHierarchyUpdater()
{
    return *mPrivate->hierarchyUpdater;
}

void oxSoftwareRendererEngine::forceUpdateCutPlanes()
{
    if (mContext)
        mContext->cutPlanesChanged = true;
    mPrivate->frameValid = false;
}

void oxSoftwareRendererEngine::forceRefresh()
{
    mPrivate->frameValid = false;
}

void oxSoftwareRendererEngine::requestRedraw()
{
    // The complete average would otherwise be shown again as it was: what
    // asks for a frame wants a new one (a setting, a tile of a large shot).
    mPrivate->frameValid = false;
    oxEngineInterface::requestRedraw();
}

void oxSoftwareRendererEngine::initializeDefaultPipeline(unsigned flags)
{
    oxGenericPassPipeline* pipeline = getPipeline();
    if (!pipeline || !mContext)
        return;
    const bool contouring = (flags & 0x1) != 0;
    const bool ghost = (flags & 0x2) != 0;
    const std::string name = "standard";
    oxGenericPassPipeline::Configuration configuration(name, "software pass");
    auto* sceneUpdate = new oxSoftwareRendererPassSceneUpdate(name);
    auto* init = new oxSoftwareRendererPassInitDrawBuffers(name);
    auto* rasterization = new oxSoftwareRendererPassRasterization(name);
    auto* lighting = new oxSoftwareRendererPassComputeLighting(name);
    configuration.pushPass(sceneUpdate);
    configuration.pushPass(init);
    oxSoftwareRendererPassSwapGhostBuffers* swap = nullptr;
    if (ghost) {
        swap = new oxSoftwareRendererPassSwapGhostBuffers(name);
        configuration.pushPass(swap);
        configuration.pushPass(rasterization);
        configuration.pushPass(lighting);
        configuration.pushPass(swap);
    }
    configuration.pushPass(rasterization);
    configuration.pushPass(lighting);
    if (contouring)
        configuration.pushPass(new oxSoftwareRendererPassGeometryContouring(name));
    if (ghost)
        configuration.pushPass(new oxSoftwareRendererPassBlendWithGhost(name));
    configuration.pushPass(new oxSoftwareRendererPassLineRasterization(name));
    configuration.pushPass(new oxSoftwareRendererPassReorderBuffer(name));
    configuration.pushPass(new oxSoftwareRendererPassAccumulateFrames(name));
    (void)pipeline->addConfiguration(configuration, false);

    if (contouring && mContext->drawBuffer) {
        sr::srScreenBuffer& screen = mContext->drawBuffer->editScreenBuffer();
        screen.setContents(screen.getContents() | sr::srScreenBuffer::eContour);
    }
    if (ghost) {
        if (!mContext->ghostDrawBuffer) {
            auto buffer = std::make_unique<sr::srDrawBuffer>();
            buffer->editScreenBuffer().setContents(sr::srScreenBuffer::eDepth);
            buffer->setTilePixelSize(mContext->drawBuffer->getTilePixelSize());
            mContext->ghostDrawBuffer = buffer.release();
        }
        if (!mPrivate->ghostSceneHierarchy)
            mPrivate->ghostSceneHierarchy = std::make_unique<sr::srSceneHierarchy>();
        mContext->ghostSceneHierarchy = mPrivate->ghostSceneHierarchy.get();
    }
}

oxSoftwareRenderingContext* oxSoftwareRendererEngine::getSoftwareContext() const
{
    return mContext;
}

void oxSoftwareRendererEngine::privateUpdateScene()
{
    if (!mScene || !mContext)
        return;
    const uint32_t flags = mScene->getDirtinessFlags();
    if (flags & kWorldChanges) {
        mContext->sceneChanged = true;
        mContext->cutPlanesChanged = true;
    }
    // Materials and textures are packed into the hierarchies: an edit must
    // rebuild them, or the old colours stay.
    if (flags & SF_MATERIAL)
        mContext->sceneChanged = true;
    if (flags & SF_LIGHT)
        mContext->lightsChanged = true;
    if (flags != 0)
        mPrivate->frameValid = false;
    int width = 0, height = 0;
    getContextSize(width, height);
    if (unsigned(std::max(width, 0)) != mContext->frameBuffer->getBufferWidth() ||
        unsigned(std::max(height, 0)) != mContext->frameBuffer->getBufferHeight())
        mPrivate->frameValid = false;
    // The next sub-frame is due: asked for without restarting the average.
    if (!mPrivate->frameValid || mContext->frameIndex < mContext->frameCount)
        oxEngineInterface::requestRedraw();
}

bool oxSoftwareRendererEngine::preDraw()
{
    if (!mCameraNode || !mContext)
        return false;
    if (!mContext->hierarchyUpdater)
        mContext->hierarchyUpdater = mPrivate->hierarchyUpdater.get();
    const oxCamera* camera = mCameraNode->editCamera(false, false);
    mContext->camera = camera;
    mContext->backgroundColor = getBackgroundColor();
    mPrivate->hierarchyUpdater->setCamera(camera);
    return true;
}

void oxSoftwareRendererEngine::privateDraw()
{
    oxGenericPassPipeline* pipeline = getPipeline();
    if (!pipeline || !mContext)
        return;
    if (!mPrivate->frameValid)
        mContext->frameIndex = 0;
    if (mContext->frameIndex < mContext->frameCount) {
        pipeline->draw(mContext, false);
        mPrivate->frameValid = true;
    }
}

const sr::srColorBuffer* oxSoftwareRendererEngine::getDisplayedFrame() const
{
    if (!mContext)
        return nullptr;
    return mContext->accumulate ? mContext->accumulationBuffer : mContext->frameBuffer;
}

void oxSoftwareRendererEngine::privateRestorePreviousFrame()
{
    const sr::srColorBuffer* frame = getDisplayedFrame();
    if (!frame || !frame->getData() || !hasView())
        return;
    getView()->drawBuffer(frame->getData(), frame->getBufferWidth(), frame->getBufferHeight());
}

bool oxSoftwareRendererEngine::screenShot(oxImage*& image)
{
    const sr::srColorBuffer* frame = getDisplayedFrame();
    if (!frame || !frame->getData())
        return false;
    const unsigned width = frame->getBufferWidth();
    const unsigned height = frame->getBufferHeight();
    if (image && (image->GetFormat() != oxImage::IT_RGBA8888 || image->GetBound(0) != int(width) ||
                  image->GetBound(1) != int(height))) {
        // Deleted only when nobody else holds it.
        image->IncrementReferences();
        image->DecrementReferences();
        image = nullptr;
    }
    if (!image)
        image = new oxImage(oxImage::IT_RGBA8888, int(width), int(height),
                            new unsigned char[std::size_t(width) * height * 4], "screenshot");
    const auto* source = reinterpret_cast<const uint32_t*>(frame->getData());
    auto* target = reinterpret_cast<uint32_t*>(image->GetData());
    for (unsigned row = 0; row < height; ++row) {
        const uint32_t* in = source + std::size_t(height - 1 - row) * width;
        uint32_t* out = target + std::size_t(row) * width;
        for (unsigned x = 0; x < width; ++x) {
            const uint32_t pixel = in[x];
            const uint32_t a = pixel >> 24;
            if (a == 0) {
                out[x] = 0;
                continue;
            }
            const uint32_t scale = 0xFF0000u / a;
            const uint32_t r = (((pixel >> 16) & 0xFF) * scale >> 16) & 0xFF;
            const uint32_t g = (((pixel >> 8) & 0xFF) * scale >> 16) & 0xFF;
            const uint32_t b = ((pixel & 0xFF) * scale >> 16) & 0xFF;
            out[x] = r | g << 8 | b << 16 | a << 24;
        }
    }
    return true;
}

bool oxSoftwareRendererEngine::renderToImageARGB32(unsigned char*& out)
{
    const bool onlyIfConsumed = isComputeFrameOnlyIfPreviousWasConsumed();
    setComputeFrameOnlyIfPreviousWasConsumed(false);
    updateEngine();
    setComputeFrameOnlyIfPreviousWasConsumed(onlyIfConsumed);
    const sr::srColorBuffer* frame = getDisplayedFrame();
    if (!frame || !frame->getData())
        return false;
    const std::size_t bytes = std::size_t(frame->getBufferWidth()) * frame->getBufferHeight() * 4;
    out = new unsigned char[bytes];
    std::memcpy(out, frame->getData(), bytes);
    return true;
}

unsigned oxSoftwareRendererEngine::pickObjectId(unsigned x, unsigned y, float* depth,
                                                Wm4::Vector3<float>* normal) const
{
    constexpr unsigned kNoPick = 0xFFFFFFFFu;
    if (!mContext || !mContext->hierarchyUpdater || !mContext->drawBuffer)
        return kNoPick;
    const sr::srDrawBuffer& buffer = *mContext->drawBuffer;
    if (x >= buffer.getScreenWidth() || y >= buffer.getScreenHeight())
        return kNoPick;
    const sr::srScreenBuffer& screen = buffer.getScreenBuffer();
    const uint32_t* ids = screen.getPlane(1);
    if (!ids)
        return kNoPick;
    const std::size_t index = buffer.pixelIndex(x, y);
    if (normal) {
        *normal = Wm4::Vector3<float>(0.0f, 0.0f, 0.0f);
        if (const uint32_t* normals = screen.getPlane(3)) {
            const uint32_t word = normals[index];
            const float k = 1.0f / 2047.0f;
            const float fa = (float((word >> 12) & 0xFFF) - 2047.0f) * k;
            const float fb = (float(word & 0xFFF) - 2047.0f) * k;
            const float s = fa * fa + fb * fb;
            if (1.0f - s > 0.0f) {
                const float g = 2.0f * std::sqrt(1.0f - s);
                Wm4::Vector3<float> camera(fa * g, fb * g, 2.0f * s - 1.0f);
                if (camera.Normalize() > 0.0f && mContext->camera) {
                    const oxCamera& view = *mContext->camera;
                    *normal = camera[0] * view.GetRVector() + camera[1] * view.GetUVector() +
                              camera[2] * view.GetDVector();
                }
            }
        }
    }
    if (depth) {
        const float* depths = screen.getDepth();
        const float stored = depths ? depths[index] : 0.0f;
        *depth = stored != 0.0f ? 1.0f / stored : std::numeric_limits<float>::infinity();
        if (mContext->camera && !mContext->camera->isPerspective() && stored != 0.0f) {
            float rMin, rMax, uMin, uMax, dMin, dMax;
            mContext->camera->GetFrustum(rMin, rMax, uMin, uMax, dMin, dMax);
            *depth = (dMax - dMin) * 0.5f * *depth;
        }
    }
    return ids[index];
}

oxObject* oxSoftwareRendererEngine::pickObject(unsigned x, unsigned y) const
{
    const unsigned id = pickObjectId(x, y, nullptr, nullptr);
    if (id == 0xFFFFFFFFu)
        return nullptr;
    return mContext->hierarchyUpdater->getObjectFromId(id);
}

} // namespace ox
