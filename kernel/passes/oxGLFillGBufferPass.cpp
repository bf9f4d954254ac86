#include "kernel/passes/oxGLFillGBufferPass.h"

#include "kernel/passes/kydBatchData.h"
#include "kernel/renderer/RendererMetaData.h"

#include "rendering/batching/oxBatchContexts.h"
#include "rendering/batching/oxBatchRenderContext.h"
#include "rendering/device/oxGLRenderer.h"
#include "rendering/device/oxSurfaceRectangle.h"
#include "rendering/passes/oxOpenGLPassRenderingContext.h"
#include "rendering/targets/FBODescriptor.h"
#include "rendering/targets/FrameBufferObject.h"

#include "scenegraph/engine/oxGenericPassPipeline.h"
#include "scenegraph/nodes/oxRenderableSpatial.h"
#include "scenegraph/states/oxMaterialState.h"

#include <GL/glew.h>

namespace kyd {

namespace {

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
    // Read back as packed depth and stencil, the only layout read without a
    // conversion of every pixel.
    const ox::FBODescriptor& target = mFrameBuffer->getDescriptor();
    const ox::FBOColorDescriptor* depth = target.getDepthDescriptor();
    if (!depth || depth->internalFormat != GL_DEPTH24_STENCIL8)
        return;
    ox::oxSurfaceRectangle surfaces;
    if (ox::ReadSurfaceRectangle(int32_t(target.getWidth()), int32_t(target.getHeight()), surfaces)) {
        context.mSurfaceRectangle = surfaces;
        context.mSurfaceRectangleKnown = true;
    }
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

    kydBatchData data(mHighlight.get());
    for (uint64_t i = 0; i < mBatches->mUsed && i < mBatches->mBatches.size(); ++i)
        if (ox::oxBatchRenderContext* batch = mBatches->mBatches[i])
            batch->draw(context, &PreDraw, nullptr, &data);
    if (!mGhostLayer && drawsItems)
        findSurfaceRectangle(*context);

    mFrameBuffer->endCapture();
    if (context->mWireframe)
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

} // namespace kyd
