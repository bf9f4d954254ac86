/*
 * Turns the results of an earlier occlusion test into the set of leaves to draw and a flagged list
 * of lights, then issues the next test. begin first hands finished results to onResults, then
 * rebuilds the item lists if the scene changed and refreshes their vertices; run draws the test
 * against the depth texture. A result is tied to its node by position alone, so the numbering in
 * the test data and the walk in onResults must keep one order: static boxes, lights, dynamic
 * boxes. The boxes belong to the pool here, and the test data holds plain pointers to them.
 */
#include "rendering/occlusion/oxHBZOcclusionPassCoreImplementation.h"

#include "rendering/device/oxGLRenderer.h"
#include "rendering/occlusion/oxHBZ_AABB_Core.h"
#include "rendering/passes/oxOpenGLPassRenderingContext.h"
#include "rendering/passes/oxPassTextures.h"
#include "rendering/targets/FBODescriptor.h"
#include "rendering/targets/TextureManager.h"

#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/engine/oxGenericPassPipeline.h"
#include "scenegraph/engine/oxPipelineVariables.h"
#include "scenegraph/engine/oxRendererInterface.h"
#include "scenegraph/lights/oxLight.h"
#include "scenegraph/lights/oxLightNode.h"
#include "scenegraph/meshalgo/oxMeshUtils.h"
#include "scenegraph/nodes/oxLODNode.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/nodes/oxRenderableSpatial.h"
#include "scenegraph/nodes/oxScene.h"
#include "scenegraph/nodes/oxSceneGraphVisitor.h"
#include "scenegraph/textures/oxTexture.h"

#include <GL/glew.h>

namespace ox {

namespace {

// The walk starts at the parent, so a level-of-detail node does not count as its own ancestor.
bool hasLODAncestor(const oxSpatial* node)
{
    for (const oxSpatial* parent = node->getParent(); parent; parent = parent->getParent())
        if (oxStaticCast<oxLODNode>(parent))
            return true;
    return false;
}

// True for the root itself. The walk ends on null when the root is not among the ancestors, so a
// null node or a null root gives false.
bool isUnder(const oxSpatial* node, const oxSpatial* root)
{
    while (node && node != root)
        node = node->getParent();
    return node != nullptr;
}

// The G-buffer depth as the pass asks for it: the published G-buffer's own
// depth description when the pipeline has one, else a static depth-stencil
// texture of the context's size.
TextureDescriptor depthDescription(const FBODescriptor* gbuffer, const oxOpenGLPassRenderingContext& context)
{
    TextureDescriptor wanted(TM_STATIC, context.getContextWidth(), context.getContextHeight(), true, GL_TEXTURE_2D,
                             GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, GL_NEAREST, GL_NEAREST, 0);
    if (gbuffer && gbuffer->getDepthDescriptor()) {
        gbuffer->getDepthDescriptor()->copyToTextureDescriptor(wanted);
        // Set after the copy, so that the G-buffer's own size replaces whatever size the copy
        // left.
        wanted.width = gbuffer->getWidth();
        wanted.height = gbuffer->getHeight();
    }
    return wanted;
}

} // namespace

oxHBZOcclusionPassCoreImplementation::oxHBZOcclusionPassCoreImplementation(const std::string& name)
    : oxOpenGLPass(name), mTestData(oxHBZOcclusion::getResultsWidth())
{
    mOcclusion.registerHBZTestData(&mTestData);
}

// The occlusion object keeps a plain pointer to mTestData, which as the later member is destroyed
// first, so it is unregistered here. The boxes are deleted last because the test data still lists
// them.
oxHBZOcclusionPassCoreImplementation::~oxHBZOcclusionPassCoreImplementation()
{
    mOcclusion.unregisterHBZTestData(&mTestData);
    for (oxHBZ_AABB_Core* box : mPool)
        delete box;
}

std::string oxHBZOcclusionPassCoreImplementation::getStats()
{
    return "Number of Visible Items: " + std::to_string(mVisibleSet.size()) + "\n" +
           "Number of Visible Lights: " + std::to_string(mVisibleLightCount);
}

uint32_t oxHBZOcclusionPassCoreImplementation::getResourceValidationMask() const
{
    return oxTexture::GetResourceType() | oxIndexBuffer::GetResourceType() | oxVertexBuffer::GetResourceType();
}

void oxHBZOcclusionPassCoreImplementation::inOutVariableResolution(oxGenericPassPipelineCompileContext* context)
{
    // The addresses of the members are handed out, so later code must change these vectors in
    // place. mGBuffer stays null if no descriptor is resolved, which depthDescription allows for.
    oxGenericPassPipeline::DeclareOutputVariable(pipelinevar::kVisibleSet, pipelinevar::kVisibleSetType, &mVisibleSet,
                                                 context);
    oxGenericPassPipeline::DeclareOutputVariable(pipelinevar::kVisibleLights, pipelinevar::kVisibleLightsType,
                                                 &mVisibleLights, context);
    oxGenericPassPipeline::ResolveInputVariable(pipelinevar::kGBufferDescriptor, pipelinevar::kGBufferDescriptorType,
                                                reinterpret_cast<void**>(&mGBuffer), context, true);
}

// One growth step is enough only because callers ask for indices in sequence: index 0 makes 20
// boxes, index 20 makes 40. The pool stores pointers, so boxes already handed out stay put when it
// grows.
oxHBZ_AABB_Core* oxHBZOcclusionPassCoreImplementation::getAABB(unsigned int index)
{
    if (index >= mPool.size())
        increasePool(kPoolGrowth);
    return mPool[index];
}

void oxHBZOcclusionPassCoreImplementation::increasePool(unsigned int count)
{
    for (unsigned int i = 0; i < count; ++i)
        mPool.push_back(new oxHBZ_AABB_Core());
}

void oxHBZOcclusionPassCoreImplementation::begin(bool)
{
    // Results must be read before the lists are rebuilt below; afterwards their positions would be
    // matched with other nodes.
    if (!mOcclusion.isDiscarding()) {
        const unsigned char* data = nullptr;
        int count = 0;
        int bytes = 0;
        mOcclusion.getResult(data, count, bytes, nullptr, nullptr);
        if (data)
            onResults(data, unsigned(count), unsigned(bytes));
    }
    oxOpenGLPassRenderingContext* context = getCurrentContext();
    oxScene* root = context ? context->mScene : nullptr;
    const uint64_t revision = oxSpatial::getCullingRevision();
    // Either condition is enough: flags of 0x40 share a bit with 0x442 and force a rebuild, flags
    // of 0x1 do not, unless the revision has moved on.
    if (root && ((root->getDirtinessFlags() & kRebuildBits) || revision != mCullingRevision)) {
        mCullingRevision = revision;
        rebuildLists();
    }
    // Runs in each frame, rebuilt or not, because dynamic boxes may have moved. It has to come
    // after the rebuild so that run draws vertices that fit the current lists.
    mTestData.updateVertexBuffer();
}

// Needs a current context with a scene, which begin has checked. Boxes are reused from the pool by
// running index, so a rebuild allocates only when the scene needs more boxes than before.
void oxHBZOcclusionPassCoreImplementation::rebuildLists()
{
    oxScene* root = getCurrentContext()->mScene;
    std::vector<oxHBZ_AABB*>& statics = mTestData.editStaticBoxes(true);
    std::vector<oxHBZ_AABB*>& dynamics = mTestData.editDynamicBoxes(true);
    std::vector<oxPointer<oxLightNode>>& lights = mTestData.editAllLightNodes(true);
    statics.clear();
    dynamics.clear();
    lights.clear();
    mVisibleLights.clear();
    std::vector<oxSpatial*> nodes;
    oxMeshUtils::GetMeshes(nodes, root, false);
    unsigned int index = 0;
    for (oxSpatial* node : nodes) {
        // Of the inner nodes only lights and level-of-detail nodes become items; the leaves below
        // the others arrive as entries of their own.
        if (oxStaticCast<oxNode>(node)) {
            if (auto* light = oxStaticCast<oxLightNode>(node)) {
                lights.push_back(light);
                mVisibleLights.push_back({light->GetLight(), false});
            } else if (oxStaticCast<oxLODNode>(node)) {
                oxHBZ_AABB_Core* box = getAABB(index++);
                box->setNode(node);
                dynamics.push_back(box);
            }
            continue;
        }
        // A leaf below a level-of-detail node gets no box, since that node's box decides for the
        // whole subtree and appendCandidate collects the leaves.
        if (hasLODAncestor(node) || !oxStaticCast<oxRenderableSpatial>(node))
            continue;
        oxHBZ_AABB_Core* box = getAABB(index++);
        box->setNode(node);
        // Static boxes are written only when their list or buffer changes, so a leaf that an
        // animated ancestor can move must go to the dynamic list.
        if (oxMeshUtils::getFirstAnimatedAncestor(node, {}))
            dynamics.push_back(box);
        else
            statics.push_back(box);
    }
    // Boxes left over from a larger scene let go of their nodes.
    for (std::size_t i = index; i < mPool.size(); ++i)
        mPool[i]->clearNode();
}

// Expands one visible item into leaves: a renderable is taken as it is, a level-of-detail node
// contributes the renderables under the child chosen for the current camera. If no child is
// chosen, nothing is added.
void oxHBZOcclusionPassCoreImplementation::appendCandidate(oxSpatial* node)
{
    oxOpenGLPassRenderingContext* context = getCurrentContext();
    // A node taken out of the scene since the lists were built is not drawn.
    if (!node || !context || !isUnder(node, context->mScene))
        return;
    if (auto* renderable = oxStaticCast<oxRenderableSpatial>(node)) {
        mCandidates.push_back(renderable);
        return;
    }
    auto* lod = oxStaticCast<oxLODNode>(node);
    if (!lod)
        return;
    // The pass's own policy wins; the base policy is used only when none is set.
    const oxLODPolicy* policy = editLODPolicy() ? editLODPolicy() : oxLODNode::GetBasePolicy();
    oxSpatial* child = nullptr;
    lod->computeVisibleLOD(context->getCamera(), policy, child);
    if (!child)
        return;
    mLODScratch.clear();
    oxMeshUtils::GetNodeFunctor<oxRenderableSpatial> collect(mLODScratch, false, true);
    oxSceneGraphVisitor(collect).apply(child);
    mCandidates.insert(mCandidates.end(), mLODScratch.begin(), mLODScratch.end());
}

// Walks the lists in the order in which their items were numbered and tests the first byte of
// each. With 2 bytes an item, 3 static boxes, 1 light and 2 dynamic boxes, the statics are read at
// 0, 2 and 4, the light at 6 and the dynamics at 8 and 10.
void oxHBZOcclusionPassCoreImplementation::onResults(const unsigned char* data, unsigned int count,
                                                     unsigned int bytesPerItem)
{
    mCandidates.clear();
    std::size_t b = 0;
    const std::size_t end = std::size_t(count) * bytesPerItem;
    auto readBoxes = [&](const std::vector<oxHBZ_AABB*>& boxes) {
        for (oxHBZ_AABB* box : boxes) {
            // Items past the end of the data count as hidden. The cast holds because rebuildLists
            // puts only pool boxes into these lists.
            if (b < end && data[b] != 0)
                appendCandidate(static_cast<oxHBZ_AABB_Core*>(box)->getNode());
            // Advances for hidden items too; otherwise all later items would read a neighbour's
            // result.
            b += bytesPerItem;
        }
    };
    readBoxes(mTestData.getStaticBoxes());
    const std::vector<oxPointer<oxLightNode>>& lights = mTestData.getAllLightNodes();
    mVisibleLights.resize(lights.size());
    mVisibleLightCount = 0;
    for (std::size_t i = 0; i < lights.size(); ++i) {
        oxLight* light = lights[i] ? lights[i]->GetLight() : nullptr;
        mVisibleLights[i].light = light;
        // A light whose far value is 0 is visible whatever its texel says, but it still takes up
        // its slot. An entry without a light is never visible.
        const bool visible = light && (light->getFarOn() == 0.0f || (b < end && data[b] != 0));
        mVisibleLights[i].visible = visible;
        mVisibleLightCount += visible ? 1 : 0;
        b += bytesPerItem;
    }
    readBoxes(mTestData.getDynamicBoxes());
    mVisibleSet = mCandidates;
}

void oxHBZOcclusionPassCoreImplementation::run()
{
    // Without an OpenGL renderer, a texture manager or a context no test is issued, and the same
    // holds below for an invalid depth texture.
    auto* renderer = dynamic_cast<oxGLRenderer*>(oxRendererInterface::GetHardwareRenderer());
    oxOpenGLPassRenderingContext* context = getCurrentContext();
    if (!renderer || !renderer->getTextureManager() || !context)
        return;
    TextureReference depth =
        renderer->getTextureManager()->requestNamedTexture(kGBufferDepthName, depthDescription(mGBuffer, *context));
    if (!depth.isValid())
        return;
    mOcclusion.beginTests(context);
    // 255 marks a visible item and 0 a cut one; onResults relies on this by taking any non-zero
    // byte as visible.
    mOcclusion.testVisibility(255, 0, mTestData, depth, context);
    mOcclusion.endTest(context);
}

} // namespace ox
