/*
 * Feeds a three-texture G-buffer to the base lighting pass and works out which lights can matter
 * to the surfaces being lit. The batch lists are resolved by name at compile time, and
 * listOfLitSurfaces picks the one that describes this run's lit pixels, or none. The first light
 * query of a run turns that list into world boxes, which later queries share. Each light is then
 * tested against the boxes, either for any reach at all or for the view rectangles it can touch.
 * Whenever something is unknown the answer keeps the light.
 */
#include "kernel/passes/BRDFPass.h"

#include "kernel/passes/BatchRenderContext.h"
#include "kernel/passes/CutPlaneUniformSet.h"
#include "kernel/passes/kydHighlightTiles.h"

#include "rendering/batching/oxBatchContexts.h"
#include "rendering/passes/oxOpenGLPassRenderingContext.h"
#include "rendering/targets/FBODescriptor.h"
#include "rendering/targets/TextureManager.h"

#include "scenegraph/bounds/oxBoundingVolume.h"
#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/engine/oxGenericPassPipeline.h"
#include "scenegraph/geometry/oxGeometry.h"

#include <GL/glew.h>

#include <algorithm>

namespace kyd {

namespace {

// A light's rectangles are whole tiles, few enough that their draws cost
// less than the pixels they leave out.
constexpr int32_t kLightAreaTile = 8;
constexpr std::size_t kLightAreaRectangles = 16;

// A hair wider than the sphere, against the rounding of the bounds.
float reachOf(float radius)
{
    return radius * 1.001f + 1e-6f;
}

} // namespace

BRDFPass::BRDFPass(const std::string& applicationName, const std::string& environmentMapFolder, bool privatePositions,
                   const std::string& reconstructedDepthName)
    : oxOpenGLPassBRDF(applicationName, environmentMapFolder, privatePositions, reconstructedDepthName)
{}

BRDFPass::~BRDFPass() = default;

// The order matters: fetchLightingDataTextures gives source i the texture of colour attachment i,
// so the channels named here must follow the G-buffer's layout.
void BRDFPass::initLightingData(std::vector<ox::LightingDataSource>& sources)
{
    sources.clear();
    sources.reserve(3);
    sources.resize(3);
    sources[0].descriptors = {{"Normal", "rgb"}, {"Shininess", "a"}};
    sources[1].descriptors = {{"Specular", "rgb"}, {"Flags", "a"}};
    sources[2].descriptors = {{"Color", "rgb"}, {"SI", "a"}};
}

void BRDFPass::fetchLightingDataTextures(std::vector<ox::LightingDataSource>& sources)
{
    const ox::FBODescriptor* gbuffer = getGBufferDescriptor();
    ox::oxOpenGLPassRenderingContext* context = getCurrentContext();
    // Without exactly three colour attachments and a depth attachment the sources stay untouched.
    if (!gbuffer || gbuffer->getColorDescriptors().size() != 3 || !gbuffer->getDepthDescriptor() || !context ||
        !context->mTextureMgr || sources.size() < 3)
        return;
    const int32_t width = context->getViewportWidth();
    const int32_t height = context->getViewportHeight();
    for (std::size_t i = 0; i < 3; ++i) {
        const ox::FBOColorDescriptor& attachment = gbuffer->getColorDescriptors()[i];
        const ox::TextureReference texture = context->mTextureMgr->requestNamedTexture(
            attachment.lockName,
            ox::TextureDescriptor(attachment.mode, width, height, true, GL_TEXTURE_2D, attachment.internalFormat,
                                  attachment.format, attachment.type, GL_NEAREST, GL_NEAREST, 0));
        // The source keeps the texture id and size it had; the other attachments are still
        // fetched.
        if (!texture.isValid())
            continue;
        sources[i].textureId = texture.getTextureId();
        sources[i].width = uint32_t(width);
        sources[i].height = uint32_t(height);
    }
}

// Stores the name only; the list itself is looked up at the next inOutVariableResolution.
void BRDFPass::setReachList(const std::string& batchListName, bool layer)
{
    mReachListName = batchListName;
    mReachLayer = layer;
}

void BRDFPass::inOutVariableResolution(ox::oxGenericPassPipelineCompileContext* context)
{
    oxOpenGLPassBRDF::inOutVariableResolution(context);
    // Reset first, so that clearing the name also drops a list resolved earlier. A null list makes
    // the light tests leave nothing out.
    mReachList = nullptr;
    if (!mReachListName.empty())
        ox::oxGenericPassPipeline::ResolveInputVariable(
            mReachListName, "oxBatchContexts",
            reinterpret_cast<void**>(const_cast<ox::oxBatchContexts**>(&mReachList)), context, true);
    mRelitList = nullptr;
    if (!mRelitListName.empty())
        ox::oxGenericPassPipeline::ResolveInputVariable(
            mRelitListName, "oxBatchContexts",
            reinterpret_cast<void**>(const_cast<ox::oxBatchContexts**>(&mRelitList)), context, true);
}

void BRDFPass::run()
{
    // Boxes and areas hold for one run: the items, the camera and the cut planes may have changed
    // since. This must come before the base run, so that its light queries collect afresh.
    mReachCollected = false;
    mLightAreas.clear();
    oxOpenGLPassBRDF::run();
}

// Null means that no list is known to cover the lit pixels, and then no light may be left out. A
// layer needs its stencil bit. Outside a layer, no bit means the reach list, provided the scene
// depth comes from the drawn items; a bit with kept lighting means the relit list.
const ox::oxBatchContexts* BRDFPass::listOfLitSurfaces() const
{
    const ox::oxOpenGLPassRenderingContext* context = getCurrentContext();
    if (!mLeaveOut || !context || context->mKeepSurfaceDraws)
        return nullptr;
    // The layer's pixels are those its fill won this frame, each one a
    // fragment of the layer's items; without the mark every pixel is lit,
    // whatever drew it.
    if (mReachLayer)
        return getLayerStencilBit() != 0 ? mReachList : nullptr;
    if (getLayerStencilBit() == 0)
        return context->mSceneDepthOfDrawnItems ? mReachList : nullptr;
    // Over the kept lighting only the marked pixels are shaded, and the
    // relit items' refill alone marks them.
    return context->mKeptLighting != 0 ? mRelitList : nullptr;
}

// Returns false as soon as one item has an invalid bound, because a missing box could leave out a
// light that the item needs. The pixel rectangles are a separate matter: without them the boxes
// still serve the reach test.
bool BRDFPass::collectReachBoxes(const ox::oxBatchContexts& list, bool withPixels)
{
    mReachBoxes.clear();
    mPixelsKnown = false;
    const ox::oxOpenGLPassRenderingContext* context = getCurrentContext();
    const ox::oxCamera* camera = context ? context->getCamera() : nullptr;
    bool pixelsKnown = withPixels && camera;
    // Bounded by mUsed as well as by the size, since entries past mUsed are not part of the list.
    for (uint64_t b = 0; b < list.mUsed && b < list.mBatches.size(); ++b) {
        const auto* batch = static_cast<const BatchRenderContext*>(list.mBatches[b]);
        if (!batch)
            continue;
        // Null when there is nothing to cut, which lets the reach test accept the box without a
        // cut test.
        const CutPlaneUniformSet* cuts =
            batch->mCutPlanes && batch->mCutPlanes->hasPlanes() ? batch->mCutPlanes : nullptr;
        for (ox::oxRenderableSpatial* item : batch->mObjects) {
            if (!item)
                continue;
            const ox::oxBoundingVolume& bound = item->getWorldBound();
            if (!bound.isValid())
                return false;
            const Wm4::Vector3<float> centre = bound.getCenter();
            const Wm4::Vector3<float> extent = bound.getExtent();
            const auto* geometry = ox::oxStaticCast<ox::oxGeometry>(item);
            ReachBox box{centre - extent, centre + extent, cuts,
                         geometry ? geometry->getExcludedCutPlaneFlags() : uint16_t(0), {}};
            // One item that cannot be projected makes the pixels unknown for the whole list, and
            // the remaining items are no longer projected.
            if (pixelsKnown)
                pixelsKnown = ProjectBox(box.low, box.high, camera->getViewProjection(), context->getViewportWidth(),
                                         context->getViewportHeight(), box.pixels) != BoxOnView::Unknown;
            mReachBoxes.push_back(box);
        }
    }
    // Set only at the end, so the early return above leaves it false.
    mPixelsKnown = pixelsKnown;
    return true;
}

void BRDFPass::collectOnce(const ox::oxBatchContexts& list)
{
    if (mReachCollected)
        return;
    // Set before collecting, so a failed collection is not repeated for every light; mReachKnown
    // then stays false for the rest of the run. Pixel rectangles are asked for with the relit list
    // alone, the one lightAreas accepts.
    mReachCollected = true;
    mReachKnown = collectReachBoxes(list, &list == mRelitList);
}

// Squared distance from the centre to the nearest point of the box, where an axis on which the
// centre lies within the box adds 0. For a box from 0 to 2 on each axis and a centre (5, 1, 1) the
// gaps are 3, 0, 0, giving 9: a radius of 3 reaches it, a radius of 2 does not.
bool BRDFPass::Reaches(const ReachBox& box, const Wm4::Vector3<float>& centre, float reachSquared)
{
    float distanceSquared = 0.0f;
    for (int a = 0; a < 3; ++a) {
        const float below = box.low[a] - centre[a];
        const float above = centre[a] - box.high[a];
        const float gap = std::max({below, above, 0.0f});
        distanceSquared += gap * gap;
    }
    return distanceSquared <= reachSquared;
}

bool BRDFPass::lightMayReachSurfaces(const ox::oxLight&, const Wm4::Vector3<float>& centre, float radius)
{
    const ox::oxBatchContexts* list = listOfLitSurfaces();
    if (!list)
        return true;
    collectOnce(*list);
    // Written as a negated comparison so that a NaN radius also keeps the light.
    if (!mReachKnown || !(radius >= 0.0f))
        return true;
    const float reach = reachOf(radius);
    const float reachSquared = reach * reach;
    for (const ReachBox& box : mReachBoxes) {
        if (!Reaches(box, centre, reachSquared))
            continue;
        if (!box.cuts)
            return true;
        // What of the item lies within the light's reach: when the planes
        // discard all of it, the item shows no surface the light reaches.
        ox::oxBoundingVolume within;
        // Overlap of the item's box with the cube around the light's sphere. It cannot be
        // inverted, as Reaches has already passed. On one axis, a box from 0 to 10 with centre 12
        // and reach 3 leaves 9 to 10.
        Wm4::Vector3<float> low;
        Wm4::Vector3<float> high;
        for (int a = 0; a < 3; ++a) {
            low[a] = std::max(box.low[a], centre[a] - reach);
            high[a] = std::min(box.high[a], centre[a] + reach);
        }
        within.setCenter((low + high) * 0.5f);
        // A box extent that is refused counts as reached, since the planes cannot then be tested.
        if (!within.setBoxExtent((high - low) * 0.5f) || !box.cuts->cutsAway(within, box.excludedIds))
            return true;
    }
    // Also the answer for a list without items: there is no surface to light.
    return false;
}

// False means the areas are not known, and areas is left unchanged. Cut planes are not consulted
// here, so a rectangle may cover pixels whose surface is cut away, which costs work but loses no
// light.
bool BRDFPass::lightAreas(const ox::oxLight& light, const Wm4::Vector3<float>& centre, float radius,
                          std::vector<ox::oxSurfaceRectangle>& areas)
{
    // Only the relit items' pixels carry the mark the lights are shaded
    // through, and each of those lies within its item's box on the view.
    const ox::oxBatchContexts* list = listOfLitSurfaces();
    const ox::oxOpenGLPassRenderingContext* context = getCurrentContext();
    if (!list || list != mRelitList || !context)
        return false;
    collectOnce(*list);
    if (!mReachKnown || !mPixelsKnown || !(radius >= 0.0f))
        return false;
    const float reach = reachOf(radius);
    std::vector<ox::oxSurfaceRectangle> reached;
    for (const ReachBox& box : mReachBoxes)
        if (!box.pixels.empty() && Reaches(box, centre, reach * reach))
            reached.push_back(box.pixels);
    // A pixel more on each side, against the rounding of the projection.
    areas = CoverWithTiles(reached, 1, kLightAreaTile, context->getViewportWidth(), context->getViewportHeight(),
                           kLightAreaRectangles);
    // Kept for getLightAreas under the light's address, which is compared and never dereferenced.
    mLightAreas.emplace_back(&light, areas);
    return true;
}

// Joins the rectangles of every entry recorded for this light since the last run began. An empty
// result can also mean that lightAreas returned false or was not asked.
std::vector<ox::oxSurfaceRectangle> BRDFPass::getLightAreas(const ox::oxLight& light) const
{
    std::vector<ox::oxSurfaceRectangle> out;
    for (const auto& [drawn, areas] : mLightAreas)
        if (drawn == &light)
            out.insert(out.end(), areas.begin(), areas.end());
    return out;
}

} // namespace kyd
