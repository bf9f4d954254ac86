#pragma once

#include "kernel/kydKernelApi.h"

#include "rendering/passes/oxOpenGLPass.h"

#include "scenegraph/core/oxPointer.h"

#include <string>

namespace ox {
class FBODescriptor;
class FrameBufferObject;
class oxBatchContexts;
class oxShader;
} // namespace ox

namespace kyd {

// Composes the frame's picture, a new 8-bit "OUT_TEXTURE": the lit opaque
// layer on the background colour and, in frames with ghosts, the ghost layer
// mixed over it wherever a ghost surface lies in front of the opaque one.
class KYD_KERNEL_API oxGLLayerBlendPass : public ox::oxOpenGLPass {
public:
    oxGLLayerBlendPass(const std::string& applicationName, const std::string& opaqueName, const std::string& ghostName,
                       const std::string& opaqueDepthName, const std::string& ghostBatchesName,
                       float lerpFactor = 0.5f);
    ~oxGLLayerBlendPass() override;

    void inOutVariableResolution(ox::oxGenericPassPipelineCompileContext* context) override;
    void begin(bool nested) override;
    void run() override;
    void end(bool, bool, bool) override {}

    // 0: ghosts as opaque as their own alpha; 1: invisible.
    void setLerpFactor(float factor) { mLerpFactor = factor; }
    float getLerpFactor() const { return mLerpFactor; }
    // Whether the last frame drew with the ghost-mixing program.
    bool wasBlending() const { return mBlended; }

private:
    std::string mOpaqueName;
    std::string mGhostName;
    std::string mOpaqueDepthName;
    std::string mGhostBatchesName;
    float mLerpFactor;
    ox::oxShader* mPlainProgram = nullptr;
    ox::oxShader* mBlendingProgram = nullptr;
    ox::oxBatchContexts* mGhostBatches = nullptr;
    ox::FBODescriptor* mGBuffer = nullptr;
    ox::oxPointer<ox::FrameBufferObject> mFrameBuffer;
    bool mBlended = false;
    // This frame's target tests the scene depth instead of its own.
    bool mOnSceneDepth = false;
};

} // namespace kyd
