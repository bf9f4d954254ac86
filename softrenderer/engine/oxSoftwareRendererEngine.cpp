/*
 * Drives the software renderer: scene changes become flags in a shared context, a pipeline of
 * passes draws sub-frames into an average, and the highlight is shaded over the result. The scene
 * update decides whether a frame is due, the pre-draw step hands over camera and background, and
 * the draw step either runs the pipeline or reuses the kept average. Restoring the view,
 * screenshots and image export read the same displayed frame, while picking reads the planes of
 * the draw buffer. Clearing frameValid is the common way to make the average start again.
 */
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
#include "softrenderer/engine/srSceneHierarchyUpdaterInterface.h"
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
#include <vector>

namespace ox {

namespace {

// Scene changes that can move, show or hide something; each of them renews both the hierarchies
// and the cut planes.
constexpr uint32_t kWorldChanges = SF_CULLING_HIDDEN | SF_CULLING_BY_BOUND | SF_CULLING_SHOWN | SF_WORLD_BOUND |
                                   SF_GEOMETRY;

} // namespace

struct oxSoftwareRendererEngine::Private {
    std::unique_ptr<sr::srSceneHierarchy> sceneHierarchy = std::make_unique<sr::srSceneHierarchy>();
    std::unique_ptr<sr::srSceneHierarchy> ghostSceneHierarchy;
    std::unique_ptr<sr::srStandardSceneHierarchyUpdater> hierarchyUpdater =
        std::make_unique<sr::srStandardSceneHierarchyUpdater>();
    // While false, the next draw restarts the average at sub-frame 0. It becomes true again only
    // after the pipeline has run.
    bool frameValid = false;

    // Asked once per draw for the brightness of highlighted pixels: 1 leaves them as they are, 0
    // makes them black. An empty function counts as 1.
    std::function<float()> highlightShade;
    // Per pixel of the shown frame, in its row order: in how many of the
    // averaged sub-frames the pixel was a highlighted item's. The average's
    // edges are partly the highlight's, and are shaded by that share.
    std::vector<uint8_t> coverage;
    // The divisor that turns a pixel's count into its share. It grows with every sub-frame,
    // including those without a highlight.
    unsigned coverageSamples = 0;
    // Indices of the pixels with a non-zero count, so that a pulse touches these alone and not the
    // whole frame.
    std::vector<uint32_t> covered;
    // The kept average with the highlight shaded; outside `covered` it holds
    // the average's own pixels while shownValid.
    sr::srColorBuffer shown;
    bool shownValid = false;
    // Tells getDisplayedFrame whether to hand out the shaded copy or the unshaded buffer.
    bool showShaded = false;
    uint64_t highlightOnlyFrames = 0;

    void addHighlightCoverage(const oxSoftwareRenderingContext& context, bool restart, unsigned xOffset,
                              unsigned yOffset);
    void shade(const sr::srColorBuffer& base, float share);
};

// Adds one sub-frame to the highlight counts by looking up each pixel's id in the updater's flag
// table, then lists the counted pixels anew. It has to run once after each pipeline draw, while
// the id plane still belongs to that sub-frame.
void oxSoftwareRendererEngine::Private::addHighlightCoverage(const oxSoftwareRenderingContext& context, bool restart,
                                                             unsigned xOffset, unsigned yOffset)
{
    // A new sub-frame changes the average, so the shaded copy must be taken from it again.
    shownValid = false;
    const sr::srColorBuffer* frame = context.frameBuffer;
    const std::vector<uint8_t>* ids = context.hierarchyUpdater ? context.hierarchyUpdater->getHighlightedIds() : nullptr;
    const uint32_t* plane = context.drawBuffer ? context.drawBuffer->getScreenBuffer().getPlane(1) : nullptr;
    // Without a frame the size is 0, which empties the counts and makes the later shading stop
    // early.
    const unsigned width = frame ? frame->getBufferWidth() : 0;
    const unsigned height = frame ? frame->getBufferHeight() : 0;
    if (restart || coverage.size() != std::size_t(width) * height) {
        coverage.assign(std::size_t(width) * height, 0);
        coverageSamples = 0;
        covered.clear();
    }
    // The counts are bytes: a longer average than they hold starts them again.
    if (coverageSamples >= 255) {
        std::fill(coverage.begin(), coverage.end(), uint8_t(0));
        coverageSamples = 0;
        covered.clear();
    }
    ++coverageSamples;
    if (!ids || ids->empty() || !plane) {
        // Nothing highlighted in this sub-frame: its share stays 0.
        if (covered.empty())
            return;
        covered.clear();
        for (std::size_t i = 0; i < coverage.size(); ++i)
            if (coverage[i] != 0)
                covered.push_back(uint32_t(i));
        return;
    }
    const sr::srDrawBuffer& buffer = *context.drawBuffer;
    const unsigned screenWidth = buffer.getScreenWidth();
    const unsigned screenHeight = buffer.getScreenHeight();
    // Ids at or beyond the table's size count as not highlighted, which also keeps the lookup
    // inside the table.
    const std::size_t known = ids->size();
    const uint8_t* flags = ids->data();
    covered.clear();
    // The frame's rows run top down; the draw buffer's y up from the
    // viewport's origin, as the reordering lays them out.
    for (unsigned y = 0; y < height; ++y) {
        // In a frame of 600 rows, y = 0 lands in row 599.
        const std::size_t row = std::size_t(height - 1 - y) * width;
        // The offset is compared before it is subtracted: the values are unsigned, and a y below
        // the offset would wrap to a huge number.
        const bool inside = y >= yOffset && y - yOffset < screenHeight;
        for (unsigned x = 0; x < width; ++x) {
            const std::size_t at = row + x;
            if (inside && x >= xOffset && x - xOffset < screenWidth) {
                const uint32_t id = plane[buffer.pixelIndex(x - xOffset, y - yOffset)];
                if (id < known && flags[id] != 0)
                    ++coverage[at];
            }
            // Tested for every pixel, not just those hit now, because an earlier sub-frame may
            // have counted this one.
            if (coverage[at] != 0)
                covered.push_back(uint32_t(at));
        }
    }
}

// Writes a darkened copy of the base in which each covered pixel loses brightness by the share of
// sub-frames that highlighted it. The base is only read, so every pulse starts from the unshaded
// colours and the darkening does not add up.
void oxSoftwareRendererEngine::Private::shade(const sr::srColorBuffer& base, float share)
{
    const unsigned width = base.getBufferWidth();
    const unsigned height = base.getBufferHeight();
    const std::size_t pixels = std::size_t(width) * height;
    // Written as a negated comparison so that a NaN share also ends here, along with shares of 1
    // and more.
    if (!(share < 1.0f) || covered.empty() || coverageSamples == 0 || coverage.size() != pixels || !base.getData()) {
        showShaded = false;
        return;
    }
    share = std::max(share, 0.0f);
    if (shown.getBufferWidth() != width || shown.getBufferHeight() != height) {
        shown.resize(width, height);
        shownValid = false;
    }
    // The full copy is made once per change of the average. Later pulses rewrite only the covered
    // pixels, which works because the covered list cannot change without clearing shownValid.
    if (!shownValid) {
        std::memcpy(shown.editData(), base.getData(), pixels * 4);
        shownValid = true;
    }
    const auto* in = reinterpret_cast<const uint32_t*>(base.getData());
    auto* out = reinterpret_cast<uint32_t*>(shown.editData());
    // With a share of 0.6 and 4 sub-frames, each hit costs 0.1: a pixel highlighted in 2 of them
    // keeps 0.8, and a channel of 200 becomes 160.
    const float perSample = (1.0f - share) / float(coverageSamples);
    for (const uint32_t at : covered) {
        // Premultiplied: the colour channels scale, the coverage stays.
        const float keep = 1.0f - perSample * float(coverage[at]);
        const uint32_t pixel = in[at];
        // Adding 0.5 rounds to the nearest value. A count never exceeds the number of samples, so
        // the factor stays between 0 and 1 and a channel cannot spill into its neighbour.
        const auto channel = [&](unsigned shift) {
            return uint32_t(float((pixel >> shift) & 0xFFu) * keep + 0.5f) << shift;
        };
        out[at] = (pixel & 0xFF000000u) | channel(16) | channel(8) | channel(0);
    }
    showShaded = true;
}

oxSoftwareRendererEngine::oxSoftwareRendererEngine()
    : mPrivate(std::make_unique<Private>())
{
    auto context = std::make_unique<oxSoftwareRenderingContext>(this);
    context->sceneHierarchy = mPrivate->sceneHierarchy.get();
    context->hierarchyUpdater = mPrivate->hierarchyUpdater.get();
    // Both members name the same object; mRenderingContext is the one it is deleted through.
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
    // hardware_concurrency may return 0 when the number is unknown; the floor of 64 covers that. A
    // request for 0 threads becomes 1.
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

// Takes ownership of the given hierarchy. The context is pointed at it by
// initializeDefaultPipeline when the ghost bit is set.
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

// The flag stays set until the cut-plane update has used it. The average is dropped as well, since
// a completed one would go on being shown with the old planes.
void oxSoftwareRendererEngine::forceUpdateCutPlanes()
{
    if (mContext)
        mContext->cutPlanesChanged = true;
    mPrivate->frameValid = false;
}

// Only drops the average; the next scene update sees this and asks for the frame.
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

void oxSoftwareRendererEngine::setHighlightShadeSource(std::function<float()> source)
{
    mPrivate->highlightShade = std::move(source);
}

uint64_t oxSoftwareRendererEngine::getHighlightOnlyFrames() const
{
    return mPrivate->highlightOnlyFrames;
}

// Bit 0 of the flags adds contours and bit 1 the ghost picture, so 3 gives both. The order in
// which passes are pushed is the order of the frame, and one pass object may stand in it more than
// once.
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
        // The swap stands on both sides of the first rasterisation and lighting: the first makes
        // the ghost hierarchy the current one, the second puts the main one back. Without the
        // second, the main picture would be drawn from the ghost's data.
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
        // Added to the existing contents, so the planes already requested remain.
        screen.setContents(screen.getContents() | sr::srScreenBuffer::eContour);
    }
    if (ghost) {
        // An existing ghost buffer is kept when the pipeline is set up again. A new one takes the
        // main buffer's tile size, so that both are divided alike.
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

// Turns the scene's dirtiness flags into the context's own flags and asks for a frame when the
// picture is out of date or the average is incomplete.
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
    // A light change alone does not mark the scene as changed, so it does not ask for new
    // hierarchies.
    if (flags & SF_LIGHT)
        mContext->lightsChanged = true;
    // Any change restarts the average, including kinds not singled out above; otherwise old and
    // new states would be mixed in one picture.
    if (flags != 0)
        mPrivate->frameValid = false;
    int width = 0, height = 0;
    getContextSize(width, height);
    // Negative sizes are raised to 0 before the cast, which would otherwise turn them into huge
    // widths.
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
    // Filled in only when empty, so an updater that someone else placed in the context stays in
    // use.
    if (!mContext->hierarchyUpdater)
        mContext->hierarchyUpdater = mPrivate->hierarchyUpdater.get();
    const oxCamera* camera = mCameraNode->editCamera(false, false);
    mContext->camera = camera;
    mContext->backgroundColor = getBackgroundColor();
    mPrivate->hierarchyUpdater->setCamera(camera);
    return true;
}

// Runs the pipeline for one sub-frame while the average is incomplete and otherwise leaves it
// untouched; the highlight is shaded in both cases. The index is only reset here, and its progress
// is left to the passes.
void oxSoftwareRendererEngine::privateDraw()
{
    oxGenericPassPipeline* pipeline = getPipeline();
    if (!pipeline || !mContext)
        return;
    if (!mPrivate->frameValid)
        mContext->frameIndex = 0;
    if (mContext->frameIndex < mContext->frameCount) {
        // Without the average the frame shown is the last one alone.
        const bool restart = mContext->frameIndex == 0 || !mContext->accumulate;
        pipeline->draw(mContext, false);
        mPrivate->frameValid = true;
        Wm4::Vector2<int> origin(0, 0);
        Wm4::Vector2<int> size(0, 0);
        getViewport(origin, size);
        // A viewport origin may be negative; it is raised to 0 before it becomes an unsigned
        // offset.
        mPrivate->addHighlightCoverage(*mContext, restart, unsigned(std::max(origin[0], 0)),
                                       unsigned(std::max(origin[1], 0)));
    } else if (mRenderingContext->mHighlightOnly) {
        // The pulse alone: the kept average holds every pixel but the
        // highlight's, which the shading below makes anew.
        ++mPrivate->highlightOnlyFrames;
    }
    const sr::srColorBuffer* base = mContext->accumulate ? mContext->accumulationBuffer : mContext->frameBuffer;
    // Without a source the share is 1, which makes shade fall back to the plain buffer.
    const float share = mPrivate->highlightShade ? mPrivate->highlightShade() : 1.0f;
    if (base)
        mPrivate->shade(*base, share);
    else
        mPrivate->showShaded = false;
}

// The one place that chooses the picture to show, so the view, screenshots and exports agree on
// the highlight. The buffer remains the engine's and changes with later draws.
const sr::srColorBuffer* oxSoftwareRendererEngine::getDisplayedFrame() const
{
    if (!mContext)
        return nullptr;
    if (mPrivate->showShaded)
        return &mPrivate->shown;
    return mContext->accumulate ? mContext->accumulationBuffer : mContext->frameBuffer;
}

// Repaints the view from finished pixels without running a pass.
void oxSoftwareRendererEngine::privateRestorePreviousFrame()
{
    const sr::srColorBuffer* frame = getDisplayedFrame();
    if (!frame || !frame->getData() || !hasView())
        return;
    getView()->drawBuffer(frame->getData(), frame->getBufferWidth(), frame->getBufferHeight());
}

// Copies the displayed frame into an image with its rows turned bottom up and its colours no
// longer premultiplied. An image passed in is reused when format and size match; otherwise it is
// let go and a new one is returned through the same reference.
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
        // With no other holder the count goes 0, 1, 0 and the image is deleted; with one holder it
        // goes 1, 2, 1 and the image lives on.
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
            // Fully transparent pixels have no colour to recover, and the division below would be
            // by zero.
            if (a == 0) {
                out[x] = 0;
                continue;
            }
            // Fixed point with 16 fraction bits: an alpha of 128 gives 130560, and a channel of 64
            // becomes 127. Even 255 times the factor for alpha 1 still fits in 32 bits.
            const uint32_t scale = 0xFF0000u / a;
            const uint32_t r = (((pixel >> 16) & 0xFF) * scale >> 16) & 0xFF;
            const uint32_t g = (((pixel >> 8) & 0xFF) * scale >> 16) & 0xFF;
            const uint32_t b = ((pixel & 0xFF) * scale >> 16) & 0xFF;
            // The frame keeps red in bits 16 to 23, the image in the lowest byte, so red and blue
            // change places.
            out[x] = r | g << 8 | b << 16 | a << 24;
        }
    }
    return true;
}

// Renders through updateEngine and returns a copy that the caller must free with delete[]. Unlike
// screenShot, it keeps the frame's row order and premultiplied colours. On failure the pointer is
// left as it was.
bool oxSoftwareRendererEngine::renderToImageARGB32(unsigned char*& out)
{
    // The setting is switched off for this one update, so that an unconsumed earlier frame cannot
    // hold it back, and is then restored.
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

// Reads id, depth and normal at a pixel from the planes of the last draw, with y counted upwards
// from the viewport's origin. When it returns early with the no-pick value, neither output has
// been written.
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
            // Two 12-bit fields centred on 2047 hold an equal-area projection of the direction.
            // With both at 2047, s is 0 and the result is (0, 0, -1), straight back at the viewer;
            // a word of 0 gives s = 2, and the normal stays zero.
            const float fa = (float((word >> 12) & 0xFFF) - 2047.0f) * k;
            const float fb = (float(word & 0xFFF) - 2047.0f) * k;
            const float s = fa * fa + fb * fb;
            if (1.0f - s > 0.0f) {
                const float g = 2.0f * std::sqrt(1.0f - s);
                Wm4::Vector3<float> camera(fa * g, fb * g, 2.0f * s - 1.0f);
                if (camera.Normalize() > 0.0f && mContext->camera) {
                    // The decoded vector is in camera axes; weighting the camera's right, up and
                    // view directions turns it into world space.
                    const oxCamera& view = *mContext->camera;
                    *normal = camera[0] * view.GetRVector() + camera[1] * view.GetUVector() +
                              camera[2] * view.GetDVector();
                }
            }
        }
    }
    if (depth) {
        const float* depths = screen.getDepth();
        // The plane holds reciprocals, so 0.25 reads as a depth of 4; 0 stands for no surface and
        // gives infinity.
        const float stored = depths ? depths[index] : 0.0f;
        *depth = stored != 0.0f ? 1.0f / stored : std::numeric_limits<float>::infinity();
        // For a parallel projection the reciprocal is in units of half the frustum's depth: with
        // dMin 1 and dMax 101, a stored 0.5 becomes 2 and then 100.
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
    // Needs no null checks of its own: any other id means that pickObjectId has already found the
    // context and the updater.
    return mContext->hierarchyUpdater->getObjectFromId(id);
}

} // namespace ox
