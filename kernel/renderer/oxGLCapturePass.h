#pragma once

#include "kernel/kydKernelApi.h"
#include "kernel/renderer/kydCapturePassInterface.h"

#include "rendering/passes/oxOpenGLMetaPass.h"

#include <cstdint>
#include <string>

namespace ox {
class oxOpenGLPassRenderingContext;
} // namespace ox

namespace kyd {

class oxGLBuildCaptureBatchesPass;

// Draws the capture controller's visible set through the capture pipeline
// into textures of its own, at most 512 x 512 pixels, inside the main frame;
// reads the lit picture back, crops it to its content and fits it to the
// requested size. A capture whose geometry or textures never reach the GPU
// ends after 11 frames with a null picture.
class KYD_KERNEL_API oxGLCapturePass : public kydCapturePassInterface, public ox::oxOpenGLMetaPass {
public:
    static constexpr int kMaxCaptureSize = 512;
    static constexpr int kMaxNotReadyFrames = 10;

    oxGLCapturePass(oxDMRenderer* renderer, const std::string& applicationName);
    ~oxGLCapturePass() override;

    uint32_t getResourceValidationMask() const;
    void setCaptureBatchesPass(oxGLBuildCaptureBatchesPass* pass) { mBatchPass = pass; }
    oxGLBuildCaptureBatchesPass* getCaptureBatchesPass() const { return mBatchPass; }
    // The capture G-buffer's depth, which tells the drawn pixels from the background.
    void setDepthTextureName(const std::string& name) { mDepthTextureName = name; }
    int getNotReadyCount() const { return mNotReadyFrames; }

    void begin(bool) override {}
    void run() override;

protected:
    void declareGlobalVariableForSubPipeline(ox::oxGenericPassPipeline* pipeline,
                                             ox::oxGenericPassPipelineCompileContext* context) override;

private:
    void drawCapture(ox::oxOpenGLPassRenderingContext& context);
    void overrideMaterials();
    void restoreMaterials();

    int mLightPassType = 0;
    bool mUseLightVolumeOptimizations = false;
    oxGLBuildCaptureBatchesPass* mBatchPass = nullptr;
    int mNotReadyFrames = 0;
    std::string mDepthTextureName;
};

} // namespace kyd
