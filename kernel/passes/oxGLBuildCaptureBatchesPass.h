#pragma once

#include "kernel/kydKernelApi.h"

#include "rendering/batching/oxBatchContexts.h"
#include "rendering/passes/oxOpenGLPass.h"

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace ox {
class oxRenderableSpatial;
} // namespace ox

namespace kyd {

// The batches of a capture: every geometry of the capture's visible set in
// "Batches0", grouped by shader variant. A capture is only worth drawing
// whole, so a frame in which one geometry or one of its textures is not yet
// on the GPU builds nothing and says it was not ready.
class KYD_KERNEL_API oxGLBuildCaptureBatchesPass : public ox::oxOpenGLPass {
public:
    oxGLBuildCaptureBatchesPass();
    ~oxGLBuildCaptureBatchesPass() override;
    oxGLBuildCaptureBatchesPass(const oxGLBuildCaptureBatchesPass&) = delete;
    oxGLBuildCaptureBatchesPass& operator=(const oxGLBuildCaptureBatchesPass&) = delete;

    void setShaderBaseName(const std::string& name) { mBaseShaderName = name; }
    const std::string& getShaderBaseName() const { return mBaseShaderName; }
    const std::string& getCaptureShaderName() const { return mCaptureShaderName; }
    // Blank: drawn with the capture program, materials without textures.
    void setBlankMaterialMode(bool blank) { mBlankMaterial = blank; }
    bool isBlankMaterialMode() const { return mBlankMaterial; }
    // Whether every item of the last run could be drawn.
    bool isReady() const { return mReady; }

    void inOutVariableResolution(ox::oxGenericPassPipelineCompileContext* context) override;
    void run() override;

    const ox::oxBatchContexts& getBatches(int list) const { return mBatches[std::size_t(list & 1)]; }

private:
    std::array<ox::oxBatchContexts, 2> mBatches;
    std::string mBaseShaderName = "FatBuffer";
    std::string mCaptureShaderName;
    std::vector<ox::oxRenderableSpatial*>* mVisibleSet = nullptr;
    std::vector<std::pair<uint32_t, ox::oxRenderableSpatial*>> mRecords;
    bool mBlankMaterial = false;
    bool mReady = true;
};

} // namespace kyd
