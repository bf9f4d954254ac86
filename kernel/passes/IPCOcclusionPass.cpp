/*
 * Gives the pipeline the address of one live vector, the analyser's or the pass's own fallback,
 * and run() walks that same vector in place.
 */
#include "kernel/passes/IPCOcclusionPass.h"

#include "kernel/analysis/kydSceneGraphAnalyzer.h"

#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/engine/oxGenericPassPipeline.h"
#include "scenegraph/engine/oxPipelineVariables.h"
#include "scenegraph/nodes/oxRenderableSpatial.h"
#include "scenegraph/textures/oxTexture.h"

namespace kyd {

IPCOcclusionPass::IPCOcclusionPass(const std::string& applicationName) : ox::oxOpenGLPass(applicationName) {}

IPCOcclusionPass::~IPCOcclusionPass() = default;

void IPCOcclusionPass::inOutVariableResolution(ox::oxGenericPassPipelineCompileContext* context)
{
    // An analyser set or replaced after this leaves the pipeline on the earlier vector, while
    // run() already walks the new one.
    ox::oxGenericPassPipeline::DeclareOutputVariable(ox::pipelinevar::kVisibleSet, ox::pipelinevar::kVisibleSetType,
                                                     &editVisibleSet(), context);
}

void IPCOcclusionPass::run()
{
    // Null entries are skipped but stay in the set, and the result of the check removes nothing.
    for (ox::oxRenderableSpatial* item : editVisibleSet())
        if (item)
            item->checkRenderable(true);
}

const std::vector<ox::oxRenderableSpatial*>& IPCOcclusionPass::getVisibleSet() const
{
    // Must choose by the same test as editVisibleSet(), or readers would see another vector than
    // the published one.
    return mAnalyzer ? mAnalyzer->getVisibleSet() : mNoAnalyzerSet;
}

std::vector<ox::oxRenderableSpatial*>& IPCOcclusionPass::editVisibleSet()
{
    return mAnalyzer ? mAnalyzer->editVisibleSet() : mNoAnalyzerSet;
}

uint32_t IPCOcclusionPass::getResourceValidationMask() const
{
    return ox::oxTexture::GetResourceType() | ox::oxIndexBuffer::GetResourceType() |
           ox::oxVertexBuffer::GetResourceType();
}

} // namespace kyd
