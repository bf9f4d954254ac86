/*
 * Turns the visible set of a capture into batches that each draw with one shader. A run first
 * tests every geometry and records it with its hash, then sorts the records by hash and cuts them
 * into batches wherever the hash changes. Only the first list is filled; the second is published
 * but stays empty. Batch objects are owned here and reused from run to run, with mUsed telling how
 * many of them count.
 */
#include "kernel/passes/oxGLBuildCaptureBatchesPass.h"

#include "kernel/passes/kydPipelineNames.h"

#include "rendering/batching/oxBatchRenderContext.h"
#include "rendering/passes/oxOpenGLPassRenderingContext.h"
#include "rendering/shading/oxShaderMgr.h"

#include "scenegraph/engine/oxGenericPassPipeline.h"
#include "scenegraph/engine/oxPipelineVariables.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/states/oxTextureState.h"
#include "scenegraph/textures/oxTexture.h"

#include <algorithm>

namespace kyd {

// The name set here replaces the "FatBuffer" default given at the member's declaration.
oxGLBuildCaptureBatchesPass::oxGLBuildCaptureBatchesPass()
    : ox::oxOpenGLPass(kCapturePipeName), mBaseShaderName(kMaterialShaderBase), mCaptureShaderName(kCaptureShaderBase)
{}

oxGLBuildCaptureBatchesPass::~oxGLBuildCaptureBatchesPass()
{
    for (ox::oxBatchContexts& list : mBatches) {
        for (ox::oxBatchRenderContext* batch : list.mBatches)
            delete batch;
        list.mBatches.clear();
        list.mUsed = 0;
    }
}

void oxGLBuildCaptureBatchesPass::inOutVariableResolution(ox::oxGenericPassPipelineCompileContext* context)
{
    ox::oxGenericPassPipeline::DeclareOutputVariable(kOpaqueBatchesName, "oxBatchContexts", &mBatches[0], context);
    ox::oxGenericPassPipeline::DeclareOutputVariable(kGhostBatchesName, "oxBatchContexts", &mBatches[1], context);
    ox::oxGenericPassPipeline::ResolveInputVariable(ox::pipelinevar::kVisibleSet, ox::pipelinevar::kVisibleSetType,
                                                    reinterpret_cast<void**>(&mVisibleSet), context, false);
}

void oxGLBuildCaptureBatchesPass::run()
{
    mReady = true;
    mRecords.clear();
    if (mVisibleSet)
        for (ox::oxRenderableSpatial* item : *mVisibleSet) {
            auto* geometry = ox::oxStaticCast<ox::oxGeometry>(item);
            if (!geometry)
                continue;
            // A miss does not end the loop, so the remaining geometries still get this check in
            // the same run.
            geometry->checkRenderable(true);
            bool drawable = geometry->isRenderable(false);
            if (const ox::oxTextureState* textures = geometry->getTextureState())
                for (unsigned i = 0; i < textures->getNbTexture(); ++i)
                    if (const ox::oxTexture* texture = textures->getTexture(i); texture && !texture->isGPUResident())
                        drawable = false;
            mReady = mReady && drawable;
            mRecords.emplace_back(geometry->getHashId(), item);
        }
    // With no records left, the code below still runs and leaves mUsed at 0 and every batch empty.
    if (!mReady)
        mRecords.clear();

    const std::string& shaderName = mBlankMaterial ? mCaptureShaderName : mBaseShaderName;
    ox::oxShaderMgr* shaders = mCurrentContext ? mCurrentContext->mShaderMgr : nullptr;
    ox::oxBatchContexts& out = mBatches[0];
    out.mUsed = 0;
    std::sort(mRecords.begin(), mRecords.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    ox::oxBatchRenderContext* batch = nullptr;
    uint32_t key = 0;
    for (const auto& [recordKey, item] : mRecords) {
        // The test for a null batch is needed because a first record whose hash is 0 would equal
        // the initial key. Sorted hashes 3, 7, 7 give two batches, of one and two items.
        if (!batch || recordKey != key) {
            key = recordKey;
            if (out.mUsed < out.mBatches.size()) {
                batch = out.mBatches[out.mUsed];
                batch->mObjects.clear();
            } else {
                batch = new ox::oxBatchRenderContext;
                out.mBatches.push_back(batch);
            }
            ++out.mUsed;
            // The first item of a group picks the program for the whole batch.
            batch->mShader = shaders ? shaders->getItemBasedShader(shaderName, item, "", "") : nullptr;
        }
        batch->mObjects.push_back(item);
    }
    // Unused batches hold nothing of earlier captures: their geometry may be gone.
    for (std::size_t i = out.mUsed; i < out.mBatches.size(); ++i)
        out.mBatches[i]->mObjects.clear();
}

} // namespace kyd
