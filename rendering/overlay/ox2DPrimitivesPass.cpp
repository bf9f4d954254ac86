/*
 * Prepares the overlay pass for a frame: begin picks the root, gathers the primitives below it
 * again when the kept lists may be stale, and sizes the target. The lists, the remembered root and
 * the gathering count change only in gather, while the registry of analyse functions is static and
 * so shared between passes. The projection that run uses for its moved near plane is built here as
 * well.
 */
#include "rendering/overlay/ox2DPrimitivesPass.h"

#include "rendering/overlay/ox2DFindObjectsFunctor.h"
#include "rendering/passes/oxOpenGLPassRenderingContext.h"
#include "rendering/passes/oxPassTextures.h"
#include "rendering/targets/FBODescriptor.h"
#include "rendering/targets/FrameBufferObject.h"

#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/geometry/oxDynamic2DGrid.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/geometry/oxLine.h"
#include "scenegraph/geometry/oxPoint.h"
#include "scenegraph/geometry/oxSelectionCube.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/nodes/oxScene.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstring>

namespace ox {

namespace {

// Half the largest float (bits 0x7EFFFFFF): far enough for any scene, while
// the projection terms built from it stay finite.
constexpr float kOverlayFar = 1.7014117e38f;

// A bound changed below the root, or a culling mode was set.
constexpr uint32_t kGatherBits = SF_WORLD_BOUND | SF_CULLING_HIDDEN | SF_CULLING_BY_BOUND | SF_CULLING_SHOWN;

// Climbs from each node through its parents; a climb that ends at null without meeting the root
// means the node has left. The root itself counts as inside, and an empty list gives false.
template <typename T>
bool anyLeft(const std::vector<oxPointer<T>>& nodes, const oxSpatial* root)
{
    for (const oxPointer<T>& node : nodes) {
        const oxSpatial* at = node.get();
        while (at && at != root)
            at = at->getParent();
        if (!at)
            return true;
    }
    return false;
}

} // namespace

std::vector<ox2DPrimitivesPass::AnalyseFunction> ox2DPrimitivesPass::msAnalyseFunctions;

ox2DPrimitivesPass::ox2DPrimitivesPass(const std::string& name)
    : oxOpenGLPass(name), mTarget(new FrameBufferObject(false))
{
    // The uniform names "colors[0]" to "colors[5]" are built once, so that drawing a cube's faces
    // needs no string work.
    for (int i = 0; i < 6; ++i)
        mFaceColorNames[i] = "colors[" + std::to_string(i) + "]";
}

ox2DPrimitivesPass::~ox2DPrimitivesPass() = default;

bool ox2DPrimitivesPass::RegisterAnalyseFunction(AnalyseFunction function)
{
    if (std::find(msAnalyseFunctions.begin(), msAnalyseFunctions.end(), function) != msAnalyseFunctions.end())
        return false;
    msAnalyseFunctions.push_back(function);
    return true;
}

bool ox2DPrimitivesPass::UnregisterAnalyseFunction(AnalyseFunction function)
{
    auto it = std::find(msAnalyseFunctions.begin(), msAnalyseFunctions.end(), function);
    if (it == msAnalyseFunctions.end())
        return false;
    msAnalyseFunctions.erase(it);
    return true;
}

// The parent climbs of anyLeft run only when the root and flag tests find nothing. The root must
// not be null, since its flags are read; begin checks that.
bool ox2DPrimitivesPass::needsGathering(oxSpatial* root) const
{
    // Lists of another subtree, or none yet, whatever the flags say.
    if (root != mGatheredRoot || (root->getDirtinessFlags() & kGatherBits))
        return true;
    // Removing a node raises none of the bits: the lists would go on
    // drawing it.
    return anyLeft(mLines, root) || anyLeft(mSelectionCubes, root) || anyLeft(mGrids, root) || anyLeft(mPoints, root);
}

void ox2DPrimitivesPass::gather(oxSpatial* root)
{
    ++mGatherings;
    mGatheredRoot = root;
    // The functor only appends, so without the clearing each gathering would list the nodes again.
    mLines.clear();
    mSelectionCubes.clear();
    mGrids.clear();
    mPoints.clear();
    ox2DFindObjectsFunctor functor(&mLines, &mSelectionCubes, &mGrids, &mPoints);
    oxSceneGraphVisitor(functor).apply(root);
    // The functions run after the visit, so they find the new lists through the getters. They must
    // not register or unregister from inside the call: that would invalidate the iterators of this
    // loop.
    for (AnalyseFunction function : msAnalyseFunctions)
        function(this, root);
}

void ox2DPrimitivesPass::begin(bool)
{
    oxOpenGLPassRenderingContext* context = getCurrentContext();
    if (!context)
        return;
    // A root set on the pass wins over the context's scene. With neither, the lists stay as they
    // are and only the target is sized.
    oxSpatial* root = mRootNode ? static_cast<oxSpatial*>(mRootNode) : static_cast<oxSpatial*>(context->mScene);
    if (root && needsGathering(root))
        gather(root);
    sizeTarget(context->getViewportWidth(), context->getViewportHeight());
}

void ox2DPrimitivesPass::sizeTarget(int32_t width, int32_t height)
{
    // A depth descriptor marks the target as already described; from then on only the size is
    // passed on.
    if (mTarget->getDescriptor().getDepthDescriptor()) {
        mTarget->setDescriptorTextureSize(width, height);
        return;
    }
    // The texture the passes before left under "OUT_TEXTURE" is drawn into.
    FBODescriptor description(width, height, GL_TEXTURE_2D);
    FBOColorDescriptor colour(TM_DYNAMIC, true, GL_RGBA8, GL_RGBA, GL_UNSIGNED_INT, GL_LINEAR, GL_LINEAR, 0);
    colour.textureName = kOutTextureName;
    colour.lockName = kOutTextureName;
    description.editColorDescriptors().push_back(colour);
    description.setDepthDescriptor(FBOColorDescriptor(TM_DYNAMIC, true, GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT,
                                                      GL_UNSIGNED_BYTE, GL_NEAREST, GL_NEAREST, 0));
    if (description != mTarget->getDescriptor())
        mTarget->setDescriptor(description);
}

void ox2DPrimitivesPass::computeNearProjMatrix(const oxCamera* camera, Wm4::Matrix4<float>& out) const
{
    if (!camera)
        return;
    oxCamera overlay;
    overlay.setPerspective(camera->isPerspective());
    // The frustum extents are measured on the near plane, so moving that plane needs them scaled
    // to keep the angles. With DMin 0.1, a near plane value of 1 and RMax 0.05, the scale is 10
    // and the new RMax 0.5: the ratio to the distance stays 0.5. A parallel projection has the
    // same extents at each distance, hence 1.
    const float scale = camera->isPerspective() ? mNearPlaneValue / camera->GetDMin() : 1.0f;
    overlay.SetFrustum(camera->GetRMin() * scale, camera->GetRMax() * scale, camera->GetUMin() * scale,
                       camera->GetUMax() * scale, mNearPlaneValue, kOverlayFar);
    // The projection is read only after this update, which must follow the frustum and projection
    // kind set above.
    overlay.updateMatrices();
    out = overlay.getProjection();
}

} // namespace ox
