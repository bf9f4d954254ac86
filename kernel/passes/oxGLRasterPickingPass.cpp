/*
 * Finds the items under a point or in a rectangle of the view by drawing each with its own id as
 * colour and reading the pixels back. setPickRegion arms the pass for one frame; run then narrows
 * a private camera to the picked window, culls the visible set with it, draws what is left into
 * the default framebuffer and hands colours, depths and normals to makeHits. An item's id is its
 * index in the draw list plus one, so list building, drawing and decoding must keep one order. A
 * point pick yields at most one hit, a rectangle one per item seen.
 */
#include "kernel/passes/oxGLRasterPickingPass.h"

#include "kernel/renderer/RendererMetaData.h"
#include "kernel/renderer/oxDMRenderer.h"

#include "rendering/batching/oxBatchRenderContext.h"
#include "rendering/device/oxGLRenderer.h"
#include "rendering/passes/oxOpenGLPassRenderingContext.h"
#include "rendering/shading/oxShader.h"
#include "rendering/shading/oxShaderMgr.h"
#include "rendering/targets/FBODescriptor.h"
#include "rendering/targets/FrameBufferObject.h"
#include "scenegraph/bounds/oxCuller.h"
#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/engine/oxGenericPassPipeline.h"
#include "scenegraph/engine/oxPipelineVariables.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/meshalgo/oxMeshUtils.h"
#include "scenegraph/nodes/oxCutPlane.h"
#include "scenegraph/nodes/oxScene.h"

#include "platform/wm4/Wm4Matrix4.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <string>

namespace kyd {

namespace {

constexpr const char* kPickProgram = "rasterPickPass";
constexpr const char* kPickCutProgram = "rasterPickPass_cutplanes";
// Number of plane slots sent to the program; enabled planes beyond it do not cut the draw.
constexpr int kMaxCutPlanes = 16;

std::string element(const char* array, int index)
{
    return std::string(array) + "[" + std::to_string(index) + "]";
}

} // namespace

// The pass culls with a camera of its own, so that narrowing the frustum to the picked window
// leaves the view's camera as it was.
oxGLRasterPickingPass::oxGLRasterPickingPass(oxDMRenderer* renderer)
    : ox::oxOpenGLPass("mainPipe"), mRenderer(renderer), mCuller(std::make_unique<ox::oxCuller>()),
      mCullCamera(new ox::oxCamera), mDrawList(std::make_unique<ox::oxBatchRenderContext>()),
      mNormalTarget(new ox::FrameBufferObject(false))
{}

oxGLRasterPickingPass::~oxGLRasterPickingPass() = default;

// The centre runs from -1 to 1 across the view, while the size is a fraction of it: centre (0, 0)
// with size (0.5, 0.5) picks the middle half in each direction. A zero size asks for a point pick.
// Old hits are dropped here, so a run that returns early leaves none.
void oxGLRasterPickingPass::setPickRegion(const Wm4::Vector2<float>& centre, const Wm4::Vector2<float>& size)
{
    mCentre = centre;
    mSize = size;
    mHits.clear();
    setEnabled(true);
}

void oxGLRasterPickingPass::inOutVariableResolution(ox::oxGenericPassPipelineCompileContext* context)
{
    // Without a visible set run picks nothing; without a G-buffer the hits still come, with zero
    // normals.
    ox::oxGenericPassPipeline::ResolveInputVariable(ox::pipelinevar::kVisibleSet, ox::pipelinevar::kVisibleSetType,
                                                    reinterpret_cast<void**>(&mVisibleSet), context, false);
    ox::oxGenericPassPipeline::ResolveInputVariable(ox::pipelinevar::kGBufferDescriptor,
                                                    ox::pipelinevar::kGBufferDescriptorType,
                                                    reinterpret_cast<void**>(&mGBuffer), context, false);
}

// Spreads the id over four channels, lowest byte in red, as multiples of 1/255 that an 8-bit
// target gives back exactly: id 258 becomes (2, 1, 0, 0) / 255.
Wm4::Vector4<float> oxGLRasterPickingPass::EncodeId(uint32_t id)
{
    return Wm4::Vector4<float>(float(id & 0xFFu) / 255.0f, float((id >> 8) & 0xFFu) / 255.0f,
                               float((id >> 16) & 0xFFu) / 255.0f, float(id >> 24) / 255.0f);
}

// Reads red, green and blue only: bytes 2, 1, 0 give 2 + 256 = 258. Ids below 2^24 come back
// unchanged.
uint32_t oxGLRasterPickingPass::DecodeId(const uint8_t* rgba)
{
    return uint32_t(rgba[0]) | (uint32_t(rgba[1]) << 8) | (uint32_t(rgba[2]) << 16);
}

std::pair<int, int> oxGLRasterPickingPass::PixelSpan(float from, float to, float point, int size)
{
    if (size <= 0)
        return {0, 0};
    // Into the view before any conversion to int, which could overflow.
    const auto pixel = [size](float v) {
        return std::isnan(v) ? 0 : int(std::clamp(v, 0.0f, float(size - 1)));
    };
    // Pixel i is centred at i + 0.5.
    const int first = pixel(std::ceil(from - 0.5f));
    const int last = pixel(std::floor(to - 0.5f));
    // The centres are tested again because clamping can invent a pixel: a span from -3 to -1
    // clamps to pixel 0 at both ends, whose centre 0.5 lies outside it. A NaN bound fails the test
    // too.
    if (last < first || !(from <= float(first) + 0.5f && float(last) + 0.5f <= to))
        return {pixel(std::floor(point)), 1};
    return {first, last - first + 1};
}

void oxGLRasterPickingPass::collectCutPlanes()
{
    mCutPlanes.clear();
    if (!mCurrentContext->mScene)
        return;
    // Every plane, hidden or ignored ones too: the draw sends only the
    // enabled ones, in the order found here.
    ox::oxMeshUtils::GetNodeFunctor<ox::oxCutPlane> collect(mCutPlanes, true, true);
    ox::oxSceneGraphVisitor(collect).apply(mCurrentContext->mScene);
}

// Fills the list whose order defines the ids: the item at index 0 is drawn as id 1, and 0 stays
// free for the cleared background. run must give the culler its camera first.
void oxGLRasterPickingPass::buildDrawList()
{
    mDrawList->clear();
    const oxDMRenderer::VisibleSpace space = mRenderer ? mRenderer->getVisibleSpace() : oxDMRenderer::NormalSpace;
    for (ox::oxRenderableSpatial* item : *mVisibleSet) {
        // The batch draw skips what is no geometry without calling back, so
        // such an item would shift the rank of every item after it.
        if (!ox::oxStaticCast<ox::oxGeometry>(item))
            continue;
        // Each item on its own: a plane that contained the previous bound
        // says nothing of this one.
        mCuller->SetPlaneState(0xFFFFFFFFu);
        if (!mCuller->IsVisible(item->getWorldBound()))
            continue;
        const auto* md =
            ox::oxStaticCast<const RendererMetaData>(item->findMetadata(RendererMetaData::MetadataTypeId));
        // Rejected items are not drawn at all, so a ghost in front does not hide the solid item
        // behind it from the pick.
        if (!md || oxDMRenderer::IsObjectGhosted(md, space, false) || !item->isRenderable(false))
            continue;
        mDrawList->mObjects.push_back(item);
    }
}

// Called by the draw for each item, in list order. The counter is the sole link between a drawn
// colour and an item, so a skipped or extra call would shift the hits of all items after it.
void oxGLRasterPickingPass::PreDraw(ox::oxOpenGLPassRenderingContext* context, ox::oxRenderableSpatial* item,
                                    unsigned int&, ox::oxBatchData* data)
{
    auto* batch = static_cast<oxGLRasterPickingBatchData*>(data);
    const ox::oxShader* program = context->mShaderMgr->getCurrent();
    if (!program)
        return;
    ++batch->idCounter;
    const Wm4::Vector4<float> colour = EncodeId(batch->idCounter);
    program->setUniformNameVec4f("objectId", static_cast<const float*>(colour), 1);

    // The planes go to slots 0, 1, ... in list order; the exclusion of each
    // slot is the item's flag for that slot's plane.
    uint16_t slotIds[kMaxCutPlanes] = {};
    int32_t enabled = 0;
    // Disabled planes take no slot: with the first of three planes off, the second goes to slot 0,
    // the third to slot 1, and CutPlaneQty is 2.
    if (batch->anyEnabled) {
        for (const ox::oxCutPlane* plane : batch->cutPlanes) {
            if (!plane->isCutPlaneEnabled() || enabled >= kMaxCutPlanes)
                continue;
            const Wm4::Vector4<float> equation = plane->getPlaneEquation();
            const int32_t group = plane->getCutPlaneGroupId();
            program->setUniformNameVec4f(element("CutPlaneEqs", enabled).c_str(), static_cast<const float*>(equation),
                                         1);
            program->setUniformNameScalari(element("CutPlaneGroupId", enabled).c_str(), &group, 1);
            slotIds[enabled] = plane->getCutPlaneId();
            ++enabled;
        }
        program->setUniformNameScalari("CutPlaneQty", &enabled, 1);
    }
    if (const auto* geometry = ox::oxStaticCast<ox::oxGeometry>(item)) {
        const uint16_t excluded = geometry->getExcludedCutPlaneFlags();
        // All 16 flags are written for each item, since uniforms keep their values between draws:
        // a 1 left by the previous item would otherwise exempt this one from a cut. An item with
        // flags 6 is exempt from a plane with id 2, as 6 & 2 is not 0.
        for (int k = 0; k < kMaxCutPlanes; ++k) {
            const int32_t flag = k < enabled && (excluded & slotIds[k]) != 0 ? 1 : 0;
            program->setUniformNameScalari(element("ExcludedCutPlane", k).c_str(), &flag, 1);
        }
    }
    ox::oxGLRenderer::SendMatricesAndColorToShader(context, context->mShaderMgr, item);
}

void oxGLRasterPickingPass::run()
{
    // One frame per request: the pass is armed again by the next one.
    setEnabled(false);
    ox::oxOpenGLPassRenderingContext* context = mCurrentContext;
    if (!context || !context->getCamera() || !context->mShaderMgr || !mVisibleSet)
        return;
    const ox::oxCamera& camera = *context->getCamera();
    float left = 0, right = 0, bottom = 0, top = 0, dNear = 0, dFar = 0;
    camera.GetFrustum(left, right, bottom, top, dNear, dFar);
    const float width = right - left;
    const float height = top - bottom;
    const int contextWidth = context->getContextWidth();
    const int contextHeight = context->getContextHeight();
    // Negated comparisons also turn away a frustum with NaN in it.
    if (!(width > 0.0f) || !(height > 0.0f) || contextWidth <= 0 || contextHeight <= 0)
        return;

    // The window in frustum units around the point; a point pick asks for
    // a sliver that the pixel window below widens to one pixel.
    const bool pointPick = !(mSize.X() * mSize.X() + mSize.Y() * mSize.Y() > 0.0f);
    const float halfX = pointPick ? std::min(0.001f, 3.0f * width / float(contextWidth)) * width
                                  : mSize.X() * 0.5f * width;
    const float halfY = pointPick ? std::min(0.001f, 3.0f * height / float(contextHeight)) * height
                                  : mSize.Y() * 0.5f * height;
    const float centreX = (mCentre.X() + 1.0f) * 0.5f * width + left;
    const float centreY = (mCentre.Y() + 1.0f) * 0.5f * height + bottom;
    const float windowLeft = std::max(left, centreX - halfX);
    const float windowRight = std::min(right, centreX + halfX);
    const float windowBottom = std::max(bottom, centreY - halfY);
    const float windowTop = std::min(top, centreY + halfY);

    mCullCamera->SetFrame(camera.GetLocation(), camera.GetDVector(), camera.GetUVector(), camera.GetRVector());
    mCullCamera->setPerspective(camera.isPerspective());
    // A centre outside the view can put the clamped right edge left of the left one. In a view
    // from -1 to 1, centreX 3 and halfX 0.5 give edges 2.5 and 1; the max makes both 2.5, an empty
    // width instead of an inverted frustum.
    mCullCamera->SetFrustum(windowLeft, std::max(windowLeft, windowRight), windowBottom,
                            std::max(windowBottom, windowTop), dNear, dFar);
    mCullCamera->updateMatrices();
    mCuller->SetCamera(mCullCamera.get());

    collectCutPlanes();
    buildDrawList();
    if (mDrawList->mObjects.empty())
        return;
    // PreDraw sends the plane uniforms by this same flag, so the program chosen and the uniforms
    // sent agree.
    const bool anyEnabled = std::any_of(mCutPlanes.begin(), mCutPlanes.end(),
                                        [](const ox::oxCutPlane* plane) { return plane->isCutPlaneEnabled(); });
    ox::oxShader* program = context->mShaderMgr->get(anyEnabled ? kPickCutProgram : kPickProgram);
    if (!program)
        return;
    mDrawList->mShader = program;

    const int viewportWidth = context->getViewportWidth();
    const int viewportHeight = context->getViewportHeight();
    if (viewportWidth <= 0 || viewportHeight <= 0)
        return;
    // Truncating the window's corner and size would shift it by up to a
    // pixel towards the lower left, so that at 1280 pixels a click at a
    // pixel's corner read the two pixels left of it and never its own.
    const float pixelsX = float(viewportWidth) / width;
    const float pixelsY = float(viewportHeight) / height;
    const auto [x0, columns] =
        PixelSpan((windowLeft - left) * pixelsX, (windowRight - left) * pixelsX, (centreX - left) * pixelsX,
                  viewportWidth);
    const auto [y0, rows] = PixelSpan((windowBottom - bottom) * pixelsY, (windowTop - bottom) * pixelsY,
                                      (centreY - bottom) * pixelsY, viewportHeight);
    Window window;
    window.x = x0;
    window.y = y0;
    window.width = columns;
    window.height = rows;
    window.pointX = (centreX - left) * pixelsX;
    window.pointY = (centreY - bottom) * pixelsY;
    mHits.clear();
    if (window.width * window.height == 0)
        return;

    glBindFramebuffer(GL_FRAMEBUFFER, ox::FrameBufferObject::GetDefaultFrameBuffer());
    glViewport(0, 0, viewportWidth, viewportHeight);
    // The scissor holds the clear and the draw to the window, which is all that is read back.
    glScissor(window.x, window.y, window.width, window.height);
    glEnable(GL_SCISSOR_TEST);
    if (context->mBackFaceCulling) {
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
    } else {
        glDisable(GL_CULL_FACE);
    }
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    // Ids must reach the buffer unchanged, so blending is off and all channels are writable. The
    // clear to 0 marks pixels without an item, and GL_LESS leaves the nearest item's id.
    glDisable(GL_BLEND);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    oxGLRasterPickingBatchData data(mCutPlanes, anyEnabled);
    mDrawList->draw(context, &oxGLRasterPickingPass::PreDraw, nullptr, &data);

    glDisable(GL_DEPTH_TEST);
    glDisable(GL_SCISSOR_TEST);
    const std::size_t pixels = std::size_t(window.width) * std::size_t(window.height);
    std::vector<uint8_t> colours(pixels * 4);
    std::vector<float> depths(pixels);
    // Rows are read without padding, so that row r and column c is pixel r * width + c in each
    // buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(window.x, window.y, window.width, window.height, GL_RGBA, GL_UNSIGNED_BYTE, colours.data());
    glReadPixels(window.x, window.y, window.width, window.height, GL_DEPTH_COMPONENT, GL_FLOAT, depths.data());

    std::vector<float> normals(pixels * 4, 0.0f);
    readNormals(window, normals);
    makeHits(window, colours, depths, normals);
}

// Reads the window from the G-buffer's first colour texture, four floats per pixel in the same
// order as the colours and depths. Without a G-buffer the zeros that run filled in stay.
void oxGLRasterPickingPass::readNormals(const Window& window, std::vector<float>& normals)
{
    ox::oxOpenGLPassRenderingContext* context = mCurrentContext;
    if (!mGBuffer || mGBuffer->getColorDescriptors().empty())
        return;
    const int viewportWidth = context->getViewportWidth();
    const int viewportHeight = context->getViewportHeight();
    // A missing depth descriptor marks the first use; later calls only follow the viewport's size.
    if (!mNormalTarget->getDescriptor().getDepthDescriptor()) {
        // The G-buffer's normal texture under its published name, with a
        // depth buffer of our own so that its depth is never disturbed.
        const ox::FBOColorDescriptor& gbufferNormal = mGBuffer->getColorDescriptors().front();
        ox::FBODescriptor description(viewportWidth, viewportHeight, GL_TEXTURE_2D);
        // Described exactly as published, so that the pool hands over that
        // very texture rather than a new one of a near description.
        ox::FBOColorDescriptor colour = gbufferNormal;
        colour.textureName = gbufferNormal.lockName.empty() ? gbufferNormal.textureName : gbufferNormal.lockName;
        colour.lockName = colour.textureName;
        description.editColorDescriptors().push_back(colour);
        description.setDepthDescriptor(ox::FBOColorDescriptor(ox::TM_DYNAMIC, false, GL_DEPTH_COMPONENT24,
                                                              GL_DEPTH_COMPONENT, GL_UNSIGNED_BYTE, GL_NEAREST,
                                                              GL_NEAREST, 0));
        mNormalTarget->setDescriptor(description);
    } else {
        mNormalTarget->setDescriptorTextureSize(viewportWidth, viewportHeight);
    }
    mNormalTarget->beginCapture(false, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(window.x, window.y, window.width, window.height, GL_RGBA, GL_FLOAT, normals.data());
    mNormalTarget->endCapture();
}

// Counts each item's visible pixels, keeps a point and a normal from one of them, and appends the
// hits. The draw list must be unchanged since the draw, as the ids index it.
void oxGLRasterPickingPass::makeHits(const Window& window, const std::vector<uint8_t>& colours,
                                     const std::vector<float>& depths, const std::vector<float>& normals)
{
    ox::oxOpenGLPassRenderingContext* context = mCurrentContext;
    const ox::oxCamera& camera = *context->getCamera();
    const std::vector<ox::oxRenderableSpatial*>& items = mDrawList->mObjects;
    const int viewportWidth = context->getViewportWidth();
    const int viewportHeight = context->getViewportHeight();
    std::vector<uint32_t> counters(items.size(), 0u);
    std::vector<Wm4::Vector3<float>> positions(items.size(), Wm4::Vector3<float>::ZERO);
    std::vector<Wm4::Vector3<float>> viewNormals(items.size(), Wm4::Vector3<float>::ZERO);
    // Each item's point and normal come from its pixel nearest the picked
    // point: a pixel of the window across an edge lies on a neighbouring
    // face, whose normal would turn whatever is aligned on the point.
    std::vector<float> nearest(items.size(), std::numeric_limits<float>::infinity());
    const Wm4::Matrix4<float>& inverseProjection = camera.getProjectionInverse();
    auto unproject = [&inverseProjection](float x, float y, float z) {
        const Wm4::Vector4<float> p = Wm4::Vector4<float>(x, y, z, 1.0f) * inverseProjection;
        return Wm4::Vector3<float>(p.X() / p.W(), p.Y() / p.W(), p.Z() / p.W());
    };
    for (int row = 0; row < window.height; ++row) {
        for (int column = 0; column < window.width; ++column) {
            const std::size_t at = std::size_t(row) * std::size_t(window.width) + std::size_t(column);
            const uint32_t id = DecodeId(&colours[at * 4]);
            // 0 is the cleared background; the upper test keeps the index within the arrays.
            if (id == 0 || id > items.size())
                continue;
            const std::size_t i = id - 1;
            ++counters[i];
            const int x = window.x + column;
            const int y = window.y + row;
            const float dx = float(x) + 0.5f - window.pointX;
            const float dy = float(y) + 0.5f - window.pointY;
            // Strictly less, so the first of equally near pixels stays. Around point (640, 360)
            // four pixel centres lie at a squared distance of 0.5; if one item covers them all,
            // the lower left one, (639, 359), is read first and wins.
            if (!(dx * dx + dy * dy < nearest[i]))
                continue;
            nearest[i] = dx * dx + dy * dy;
            const float nx = (float(x) + 0.5f) * 2.0f / float(viewportWidth) - 1.0f;
            const float ny = (float(y) + 0.5f) * 2.0f / float(viewportHeight) - 1.0f;
            // Window depth runs from 0 to 1 and the projection's z from -1 to 1, so a depth of
            // 0.75 becomes 0.5. The distance is taken from the near plane, z = -1, to the surface.
            const float distance =
                (unproject(nx, ny, 2.0f * depths[at] - 1.0f) - unproject(nx, ny, -1.0f)).Length();
            // The ray through the pixel's centre, where the distance was
            // measured: a ray through its corner would miss the surface by
            // up to a pixel's slant.
            Wm4::Vector3<float> origin, direction;
            if (camera.getPickRay((float(x) + 0.5f) / float(viewportWidth), (float(y) + 0.5f) / float(viewportHeight),
                                  origin, direction))
                positions[i] = origin + direction * distance;
            viewNormals[i] = Wm4::Vector3<float>(normals[at * 4], normals[at * 4 + 1], normals[at * 4 + 2]);
        }
    }

    // The G-buffer holds view-space normals; the view matrix taken as acting
    // on columns is the inverse rotation, which brings them back to world space.
    const Wm4::Matrix4<float>& view = camera.getView();
    auto hit = [&](std::size_t i) {
        // The 1 in W does not shift the normal: with row vectors the view's translation sits in
        // the last row, which reaches only the result's W, and that is dropped.
        const Wm4::Vector4<float> world = view * Wm4::Vector4<float>(viewNormals[i].X(), viewNormals[i].Y(),
                                                                     viewNormals[i].Z(), 1.0f);
        mHits.emplace_back(ox::oxStaticCast<ox::oxGeometry>(items[i]), positions[i],
                           Wm4::Vector3<float>(world.X(), world.Y(), world.Z()));
    };
    // Must match the test in run, so that a window opened for a point is also judged as one.
    const bool pointPick = !(mSize.X() * mSize.X() + mSize.Y() * mSize.Y() > 0.0f);
    if (pointPick) {
        // The first of the largest counters: ties go to the earlier item.
        const auto best = std::max_element(counters.begin(), counters.end());
        if (best != counters.end() && *best > 0)
            hit(std::size_t(best - counters.begin()));
        return;
    }
    // Sorted by pixel count and walked backwards: counts 5, 40 and 12 give hits in the order 40,
    // 12, 5. A multimap keeps items of equal count, of which the later in the list comes first
    // here.
    std::multimap<uint32_t, std::size_t> byCount;
    for (std::size_t i = 0; i < counters.size(); ++i)
        if (counters[i] > 0)
            byCount.emplace(counters[i], i);
    for (auto it = byCount.rbegin(); it != byCount.rend(); ++it)
        hit(it->second);
}

} // namespace kyd
