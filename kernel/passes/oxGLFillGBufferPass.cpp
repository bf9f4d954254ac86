#include "kernel/passes/oxGLFillGBufferPass.h"

#include "kernel/materials/kydMaterialManager.h"
#include "kernel/passes/kydBatchData.h"
#include "kernel/passes/kydHighlightTiles.h"
#include "kernel/passes/kydLayerTextures.h"
#include "kernel/passes/kydPipelineNames.h"
#include "kernel/renderer/RendererMetaData.h"

#include "rendering/batching/oxBatchContexts.h"
#include "rendering/batching/oxBatchRenderContext.h"
#include "rendering/device/oxGLRenderer.h"
#include "rendering/device/oxSurfaceRectangle.h"
#include "rendering/passes/oxOpenGLPassRenderingContext.h"
#include "rendering/passes/oxPassTextures.h"
#include "rendering/targets/FBODescriptor.h"
#include "rendering/targets/FrameBufferObject.h"
#include "rendering/targets/TextureManager.h"

#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/bounds/oxBoundingVolume.h"
#include "scenegraph/engine/oxGenericPassPipeline.h"
#include "scenegraph/engine/oxRendererInterface.h"
#include "scenegraph/nodes/oxRenderableSpatial.h"
#include "scenegraph/states/oxMaterialState.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>

namespace kyd {

namespace {

// How far from a pixel whose shade changes the passes after the fill may
// carry the change: the anti-aliasing's search and the edge test's
// neighbours together stay within it.
constexpr int32_t kHighlightReach = 16;
// The stencil bit of the ghost layer's own pixels, and of the selected
// items' in a frame of the highlight alone (which has no ghosts); the
// lighting counts its light volumes' faces in the bits below.
constexpr uint8_t kGhostStencilBit = 0x80;
constexpr uint8_t kLayerStencilBit = kydHighlightRegion::kItemMark;
// The tiles the highlight's pixels are taken in, and at most how many
// rectangles of them a frame draws (see CoverWithTiles).
constexpr int32_t kHighlightTile = 8;
constexpr std::size_t kHighlightRectangles = 16;

// The pixels drawn from here on get the stencil bit `bit`, the other bits
// untouched; the bit is cleared beforehand where it is wanted.
void BeginStencilMark(uint8_t bit)
{
    glStencilMask(bit);
    glEnable(GL_STENCIL_TEST);
    glStencilFunc(GL_ALWAYS, bit, bit);
    glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
}

void EndStencilMark()
{
    glDisable(GL_STENCIL_TEST);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    glStencilMask(~0u);
}

// Taken under the name the creation pass published it with, and left
// published for the passes after this one.
ox::FBOColorDescriptor sharedAttachment(const ox::FBOColorDescriptor& published, uint32_t internalFormat,
                                        uint32_t format, uint32_t type)
{
    ox::FBOColorDescriptor attachment(published.mode, published.contextSized, internalFormat, format, type, GL_NEAREST,
                                      GL_NEAREST, 0);
    attachment.textureName = published.lockName;
    attachment.lockName = published.lockName;
    return attachment;
}

// Whether any batch in use holds an item to draw.
bool HasItems(const ox::oxBatchContexts& batches)
{
    for (uint64_t i = 0; i < batches.mUsed && i < batches.mBatches.size(); ++i)
        if (batches.mBatches[i] && !batches.mBatches[i]->mObjects.empty())
            return true;
    return false;
}

} // namespace

oxGLFillGBufferPass::oxGLFillGBufferPass(const std::string& applicationName, const std::string& batchListName,
                                         ox::oxMaterialState* highlight, bool ghostLayer)
    : oxOpenGLPass(applicationName),
      mFrameBuffer(new ox::FrameBufferObject(false)),
      mHighlight(highlight),
      mBatchListName(batchListName),
      mGhostLayer(ghostLayer)
{}

oxGLFillGBufferPass::~oxGLFillGBufferPass() = default;

void oxGLFillGBufferPass::inOutVariableResolution(ox::oxGenericPassPipelineCompileContext* context)
{
    using Pipeline = ox::oxGenericPassPipeline;
    Pipeline::ResolveInputVariable("GBufferDescriptor", "oxFBODescriptor*", reinterpret_cast<void**>(&mGBuffer),
                                   context, false);
    Pipeline::ResolveInputVariable("GBufferDescriptorUpdate", "bool*", reinterpret_cast<void**>(&mGBufferUpdated),
                                   context, false);
    Pipeline::ResolveInputVariable(mBatchListName, "oxBatchContexts", reinterpret_cast<void**>(&mBatches), context,
                                   false);
    Pipeline::ResolveInputVariable("CleanGBuffer", "bool", reinterpret_cast<void**>(&mCleanGBuffer), context, true);
    if (!mGhostLayer)
        Pipeline::DeclareOutputVariable("FillGBufferisOpaqueItems", "bool", &mOpaqueItems, context);
    mHighlightBatches = nullptr;
    mBatchesUnchanged = nullptr;
    mGhostBatches = nullptr;
    mKept.valid = false;
    // Only the main pipeline's opaque fill keeps its G-buffer; a pipeline
    // without these variables fills whole every frame.
    if (!mGhostLayer && mBatchListName == kOpaqueBatchesName) {
        Pipeline::ResolveInputVariable(kHighlightBatchesName, "oxBatchContexts",
                                       reinterpret_cast<void**>(&mHighlightBatches), context, true);
        Pipeline::ResolveInputVariable(kBatchesUnchangedName, "bool", reinterpret_cast<void**>(&mBatchesUnchanged),
                                       context, true);
        Pipeline::ResolveInputVariable(kGhostBatchesName, "oxBatchContexts", reinterpret_cast<void**>(&mGhostBatches),
                                       context, true);
        mRegion = kydHighlightRegion();
        Pipeline::DeclareOutputVariable(kHighlightRegionName, "kydHighlightRegion", &mRegion, context);
    }
    Pipeline::ResolveInputVariable("RequestedMaterialState", "oxMaterialState*",
                                   reinterpret_cast<void**>(&mRequestedMaterial), context, true);
    Pipeline::ResolveInputVariable("RequestedTextureState", "oxTextureState*",
                                   reinterpret_cast<void**>(&mRequestedTexture), context, true);
}

void oxGLFillGBufferPass::describeFrameBuffer()
{
    const ox::oxOpenGLPassRenderingContext* context = mCurrentContext;
    ox::FBODescriptor description(context->getViewportWidth(), context->getViewportHeight(), GL_TEXTURE_2D);
    const std::vector<ox::FBOColorDescriptor>& colors = mGBuffer->getColorDescriptors();
    for (std::size_t i = 0; i < 3 && i < colors.size(); ++i)
        description.editColorDescriptors().push_back(sharedAttachment(colors[i], GL_RGBA16F, GL_RGBA, GL_FLOAT));
    if (const ox::FBOColorDescriptor* depth = mGBuffer->getDepthDescriptor())
        description.setDepthDescriptor(
            sharedAttachment(*depth, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8));
    mFrameBuffer->setDescriptor(description);
}

void oxGLFillGBufferPass::begin(bool nested)
{
    oxOpenGLPass::begin(nested);
    if (!mCurrentContext || !mGBuffer)
        return;
    const bool rebuilt = mGBufferUpdated && *mGBufferUpdated;
    if (!mFrameBuffer->getDescriptor().getDepthDescriptor() || rebuilt)
        describeFrameBuffer();
    else
        mFrameBuffer->setDescriptorTextureSize(mCurrentContext->getViewportWidth(),
                                               mCurrentContext->getViewportHeight());
}

void oxGLFillGBufferPass::PreDraw(ox::oxOpenGLPassRenderingContext* context, ox::oxRenderableSpatial* item,
                                  unsigned int& counter, ox::oxBatchData* data)
{
    ox::oxGLRenderer::PreClassicPass(context, item, counter, data);
    const auto* batch = dynamic_cast<const kydBatchData*>(data);
    if (!batch || !batch->getHighlightMaterial() || !item)
        return;
    const auto* metadata =
        ox::oxStaticCast<const RendererMetaData>(item->findMetadata(RendererMetaData::MetadataTypeId));
    if (metadata && metadata->isSelected())
        ox::oxGLRenderer::SetMaterialToRenderer(context->mShaderMgr, batch->getHighlightMaterial());
}

void oxGLFillGBufferPass::findSurfaceRectangle(ox::oxOpenGLPassRenderingContext& context) const
{
    // From the drawn items' boxes, not from the depth just drawn: reading it
    // back waits for the GPU to finish the frame's draws, a stall of the
    // pipeline at every frame on a graphics card.
    const ox::oxCamera* camera = context.getCamera();
    const ox::FBODescriptor& target = mFrameBuffer->getDescriptor();
    if (!camera || !mBatches)
        return;
    ox::oxSurfaceBound bound(camera->getViewProjection(), int32_t(target.getWidth()), int32_t(target.getHeight()));
    bool open = true;
    for (uint64_t b = 0; open && b < mBatches->mUsed && b < mBatches->mBatches.size(); ++b) {
        const ox::oxBatchRenderContext* batch = mBatches->mBatches[b];
        if (!batch)
            continue;
        for (const ox::oxRenderableSpatial* item : batch->mObjects) {
            const ox::oxBoundingVolume& box = item->getWorldBound();
            if (!box.isValid()) {
                bound.addWholeView();
                open = false;
                break;
            }
            if (!bound.add(box.getCenter() - box.getExtent(), box.getCenter() + box.getExtent())) {
                open = false;
                break;
            }
        }
    }
    context.mSurfaceRectangle = bound.rectangle();
    context.mSurfaceRectangleKnown = true;
}

oxGLFillGBufferPass::KeptFill oxGLFillGBufferPass::describeFill(const ox::oxOpenGLPassRenderingContext& context) const
{
    KeptFill fill;
    fill.valid = true;
    fill.view = kydKeptView::Of(context);
    for (std::size_t i = 0; i < 3; ++i)
        fill.targets[i] = mFrameBuffer->getBoundTexture(i).getTextureId();
    fill.targets[3] = mFrameBuffer->getBoundDepthTexture().getTextureId();
    return fill;
}

bool oxGLFillGBufferPass::SameFill(const KeptFill& a, const KeptFill& b)
{
    return a.valid && b.valid && a.view == b.view && a.targets == b.targets;
}

bool oxGLFillGBufferPass::keepsGBuffer(const ox::oxOpenGLPassRenderingContext& context, bool clean) const
{
    // Ghosts draw into the same G-buffer after this pass: with one in the
    // frame, what this pass filled is gone by the next.
    if (mGhostLayer || !context.mHighlightOnly || !clean || context.mKeepSurfaceDraws || !mHighlightBatches ||
        !mBatchesUnchanged || !*mBatchesUnchanged || FrameHasGhosts(mGhostBatches) ||
        !SameFill(mKept, describeFill(context)) || mRegion.keptPicture == 0 || !context.mTextureMgr)
        return false;
    // The picture of the last whole frame, still there.
    const ox::TextureReference kept = context.mTextureMgr->tryRequestNamedTexture(
        kKeptPictureName, KeptPictureDescription(context.getViewportWidth(), context.getViewportHeight()));
    return kept.isValid() && kept.getTextureId() == mRegion.keptPicture;
}

bool oxGLFillGBufferPass::keepsLighting(const ox::oxOpenGLPassRenderingContext& context) const
{
    if (mRegion.keptLighting == 0 || !context.mTextureMgr || !glCopyImageSubData)
        return false;
    const ox::TextureReference kept = context.mTextureMgr->tryRequestNamedTexture(
        kKeptLightingName, KeptLightingDescription(context.getViewportWidth(), context.getViewportHeight()));
    return kept.isValid() && kept.getTextureId() == mRegion.keptLighting;
}

int oxGLFillGBufferPass::missingPulseEnd(const ox::oxOpenGLPassRenderingContext& context) const
{
    if (!mPulseSource || !context.mTextureMgr)
        return -1;
    const ox::TextureDescriptor description =
        KeptPictureDescription(context.getViewportWidth(), context.getViewportHeight());
    for (int end = 0; end < 2; ++end) {
        const ox::TextureReference picture =
            context.mTextureMgr->tryRequestNamedTexture(kPulseEndPictureNames[end], description);
        if (mRegion.pulseEnds[size_t(end)] == 0 || !picture.isValid() ||
            picture.getTextureId() != mRegion.pulseEnds[size_t(end)])
            return end;
    }
    return -1;
}

std::vector<ox::oxSurfaceRectangle>
oxGLFillGBufferPass::findHighlightAreas(const ox::oxOpenGLPassRenderingContext& context) const
{
    const int32_t width = context.getViewportWidth();
    const int32_t height = context.getViewportHeight();
    const std::vector<ox::oxSurfaceRectangle> whole = {{0, 0, width, height}};
    const ox::oxCamera* camera = context.getCamera();
    if (!camera)
        return whole;
    std::vector<ox::oxSurfaceRectangle> out;
    for (uint64_t b = 0; b < mHighlightBatches->mUsed && b < mHighlightBatches->mBatches.size(); ++b) {
        const ox::oxBatchRenderContext* batch = mHighlightBatches->mBatches[b];
        if (!batch)
            continue;
        for (const ox::oxRenderableSpatial* item : batch->mObjects) {
            // The box, not the sphere around it: the sphere's square on the
            // screen is up to three times the box's area, and every pass of
            // the frame draws the tiles around it.
            const ox::oxBoundingVolume& bound = item->getWorldBound();
            if (!bound.isValid())
                return whole;
            ox::oxSurfaceRectangle pixels;
            const BoxOnView on = ProjectBox(bound.getCenter() - bound.getExtent(), bound.getCenter() + bound.getExtent(),
                                            camera->getViewProjection(), width, height, pixels);
            if (on == BoxOnView::Unknown)
                return whole;
            if (on == BoxOnView::Shown)
                out.push_back(pixels);
        }
    }
    return out;
}

void oxGLFillGBufferPass::run()
{
    ox::oxOpenGLPassRenderingContext* context = mCurrentContext;
    if (!context)
        return;
    // The opaque fill says whether the scene depth holds a surface, for the
    // passes after it; a ghost drawn over it later adds one.
    if (!mGhostLayer) {
        context->mSceneDepthEmpty = false;
        context->mSurfaceRectangleKnown = false;
        context->mLayerStencilBit = 0;
        context->mSceneDepthOfDrawnItems = false;
        context->mKeptLighting = 0;
        mRegion.active = false;
        mRegion.keepLighting = false;
        mRegion.drawnEnd = -1;
        mRegion.itemMarks = 0;
        // A frame that ended before the picture keeper does not leave its
        // rectangles to this one.
        if (mHighlightBatches)
            if (auto* renderer = dynamic_cast<ox::oxGLRenderer*>(ox::oxRendererInterface::GetHardwareRenderer()))
                renderer->clearQuadScissors();
    }
    if (!mBatches || !mFrameBuffer->getDescriptor().getDepthDescriptor())
        return;
    const bool clean = !mCleanGBuffer || *mCleanGBuffer;
    const bool drawsItems = HasItems(*mBatches);

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glPolygonMode(GL_FRONT_AND_BACK, context->mWireframe ? GL_LINE : GL_FILL);
    if (context->mBackFaceCulling) {
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
    } else {
        glDisable(GL_CULL_FACE);
    }

    // Without ghosts the ghost layer is neither lit nor blended: its clears
    // would only wipe the opaque layer's G-buffer, which nothing reads any
    // more this frame, at the cost of three full-screen clears.
    if (mGhostLayer && clean && !drawsItems) {
        if (context->mWireframe)
            glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        return;
    }
    // Ghosts go into the scene depth too, wherever they are.
    if (mGhostLayer)
        context->mSurfaceRectangleKnown = false;
    mFrameBuffer->beginCapture(false, 0);
    if (keepsGBuffer(*context, clean)) {
        // Only the pixels near the highlight change: the anti-aliasing and
        // the edges read a few pixels around each one. Those pixels are
        // taken in whole tiles; the passes after this one draw in the tiles
        // around them, wide enough for what they read, so that each pixel
        // taken reads only pixels drawn anew. The picture keeper takes the
        // first tiles and keeps the rest of the last whole frame's picture;
        // its pass lifts the scissor.
        const int32_t width = context->getViewportWidth();
        const int32_t height = context->getViewportHeight();
        mRegion.active = true;
        mRegion.copied = CoverWithTiles(findHighlightAreas(*context), kHighlightReach, kHighlightTile, width, height,
                                        kHighlightRectangles);
        mRegion.drawn =
            CoverWithTiles(mRegion.copied, kHighlightReach, kHighlightTile, width, height, kHighlightRectangles);
        int32_t cx0 = width;
        int32_t cy0 = height;
        int32_t cx1 = 0;
        int32_t cy1 = 0;
        std::vector<ox::oxSurfaceRectangle> scissors = mRegion.drawn;
        const Wm4::Vector2<int>& origin = context->getViewportOrigin();
        for (ox::oxSurfaceRectangle& r : scissors) {
            cx0 = std::min(cx0, r.x);
            cy0 = std::min(cy0, r.y);
            cx1 = std::max(cx1, r.x + r.width);
            cy1 = std::max(cy1, r.y + r.height);
            r.x += origin.X();
            r.y += origin.Y();
        }
        glEnable(GL_SCISSOR_TEST);
        // Of the lighting only the selected items' own pixels change: with
        // the last whole frame's lighting kept, the others take it, and the
        // pixels the items win again are marked for the lighting alone.
        const bool marksItems = keepsLighting(*context);
        if (marksItems) {
            glStencilMask(kLayerStencilBit);
            glClearStencil(0);
            for (const ox::oxSurfaceRectangle& r : scissors) {
                glScissor(r.x, r.y, r.width, r.height);
                glClear(GL_STENCIL_BUFFER_BIT);
            }
            BeginStencilMark(kLayerStencilBit);
        }
        glScissor(origin.X() + cx0, origin.Y() + cy0, std::max(0, cx1 - cx0), std::max(0, cy1 - cy0));
        // The selected items again, over their own depth: every fragment a
        // whole fill would have kept passes, with the same values but the
        // highlight's.
        glDepthFunc(GL_LEQUAL);
        glDepthMask(GL_FALSE);
        // The first such frames after a whole one draw the pulse's ends,
        // for the frames after them to blend.
        mRegion.drawnEnd = missingPulseEnd(*context);
        if (mRegion.drawnEnd >= 0)
            mPulseSource->drawPulseEnd(mRegion.drawnEnd);
        kydBatchData data(mHighlight.get());
        for (uint64_t i = 0; i < mHighlightBatches->mUsed && i < mHighlightBatches->mBatches.size(); ++i)
            if (ox::oxBatchRenderContext* batch = mHighlightBatches->mBatches[i])
                batch->draw(context, &PreDraw, nullptr, &data);
        if (mRegion.drawnEnd >= 0)
            mPulseSource->drawPulseEnd(-1);
        glDepthMask(GL_TRUE);
        glDepthFunc(GL_LESS);
        if (marksItems) {
            EndStencilMark();
            context->mLayerStencilBit = kLayerStencilBit;
            context->mKeptLighting = mRegion.keptLighting;
            mRegion.itemMarks = mFrameBuffer->getBoundDepthTexture().getTextureId();
            ++mRelitFrames;
        }
        if (auto* renderer = dynamic_cast<ox::oxGLRenderer*>(ox::oxRendererInterface::GetHardwareRenderer()))
            renderer->setQuadScissors(std::move(scissors));
        context->mSceneDepthEmpty = mKept.sceneDepthEmpty;
        context->mSurfaceRectangleKnown = mKept.surfaceRectangleKnown;
        context->mSurfaceRectangle = mKept.surfaceRectangle;
        context->mSceneDepthOfDrawnItems = true;
        ++mHighlightOnlyFrames;
        mFrameBuffer->endCapture();
        if (context->mWireframe)
            glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        return;
    }
    if (clean) {
        if (!mGhostLayer) {
            const GLfloat farthest = 1.0f;
            glClearBufferfv(GL_DEPTH, 0, &farthest);
        }
        const GLfloat none[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        glClearBufferfv(GL_COLOR, 0, none);
        glClearBufferfv(GL_COLOR, 1, none);
        const Wm4::ColorRGBA& background = context->getClearColor();
        const GLfloat clearColor[4] = {background.R(), background.G(), background.B(), background.A()};
        glClearBufferfv(GL_COLOR, 2, clearColor);
    } else {
        // Keeping the G-buffer is asked for one frame at a time.
        *mCleanGBuffer = true;
    }

    if (drawsItems)
        context->mSceneDepthEmpty = false;
    else if (!mGhostLayer && clean && !context->mKeepSurfaceDraws)
        context->mSceneDepthEmpty = true;

    // The ghosts mark the pixels they win in the stencil, for their
    // lighting: only those show the ghost layer.
    const bool marksLayer = mGhostLayer && clean && drawsItems;
    if (marksLayer) {
        glStencilMask(kGhostStencilBit);
        glClearStencil(0);
        glClear(GL_STENCIL_BUFFER_BIT);
        BeginStencilMark(kGhostStencilBit);
    }
    kydBatchData data(mHighlight.get());
    for (uint64_t i = 0; i < mBatches->mUsed && i < mBatches->mBatches.size(); ++i)
        if (ox::oxBatchRenderContext* batch = mBatches->mBatches[i])
            batch->draw(context, &PreDraw, nullptr, &data);
    if (marksLayer) {
        EndStencilMark();
        context->mLayerStencilBit = kGhostStencilBit;
    }
    if (!mGhostLayer && drawsItems)
        findSurfaceRectangle(*context);
    if (!mGhostLayer)
        context->mSceneDepthOfDrawnItems = clean;
    if (!mGhostLayer && mHighlightBatches) {
        // The lighting of a whole frame with a selection and no ghosts, for
        // the frames of the highlight alone.
        mRegion.keepLighting = clean && HasItems(*mHighlightBatches) && !FrameHasGhosts(mGhostBatches);
        mKept = describeFill(*context);
        // A fill over a kept G-buffer is no whole fill to keep.
        mKept.valid = clean;
        mKept.sceneDepthEmpty = context->mSceneDepthEmpty;
        mKept.surfaceRectangleKnown = context->mSurfaceRectangleKnown;
        mKept.surfaceRectangle = context->mSurfaceRectangle;
    }

    mFrameBuffer->endCapture();
    if (context->mWireframe)
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

} // namespace kyd
