/*
 * Collects the renderables that the camera can see and offers them to later passes through a
 * pipeline variable. inOutVariableResolution hands over a pointer to the culler's set when the
 * pipeline is compiled, and run refills the set only when the scene has changed. With no context,
 * scene or camera, run leaves the last set as it was.
 */
#include "rendering/occlusion/oxClassicOcclusionPass.h"

#include "rendering/passes/oxOpenGLPassRenderingContext.h"

#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/engine/oxGenericPassPipeline.h"
#include "scenegraph/engine/oxPipelineVariables.h"
#include "scenegraph/nodes/oxLODNode.h"
#include "scenegraph/nodes/oxScene.h"
#include "scenegraph/textures/oxTexture.h"

namespace ox {

oxClassicOcclusionPass::oxClassicOcclusionPass(const std::string& name) : oxOpenGLPass(name) {}

oxClassicOcclusionPass::~oxClassicOcclusionPass() = default;

std::string oxClassicOcclusionPass::getStats()
{
    return "Number ov Visible Items: " + std::to_string(getVisibleSet().size());
}

void oxClassicOcclusionPass::begin(bool) {}

uint32_t oxClassicOcclusionPass::getResourceValidationMask() const
{
    return oxTexture::GetResourceType() | oxIndexBuffer::GetResourceType() | oxVertexBuffer::GetResourceType();
}

void oxClassicOcclusionPass::inOutVariableResolution(oxGenericPassPipelineCompileContext* context)
{
    oxGenericPassPipeline::DeclareOutputVariable(pipelinevar::kVisibleSet, pipelinevar::kVisibleSetType,
                                                 mCuller.GetVisibleSetPtr(), context);
}

void oxClassicOcclusionPass::run()
{
    oxOpenGLPassRenderingContext* context = getCurrentContext();
    oxScene* root = context ? context->mScene : nullptr;
    oxCamera* camera = context ? context->getCamera() : nullptr;
    if (!root || !camera)
        return;
    // A node taken out of the scene moves the culling revision without
    // marking the root: the old set would still hold it.
    const uint64_t revision = oxSpatial::getCullingRevision();
    // Only the low eight bits count, and of these only 0x45: flags of 0x40 cause a new set, flags
    // of 0x02 or 0x100 do not.
    if ((root->getDirtinessFlags() & 0xFFu & kRecomputeBits) == 0 && revision == mCullingRevision)
        return;
    // Stored only past the checks above, so a change seen while there is no camera is still
    // pending at the next run.
    mCullingRevision = revision;
    camera->updateMatrices();
    mCuller.SetCamera(camera);
    oxLODPolicy* policy = editLODPolicy() ? editLODPolicy() : const_cast<oxLODPolicy*>(oxLODNode::GetBasePolicy());
    mCuller.ComputeVisibleSet(root, policy, false);
}

} // namespace ox
