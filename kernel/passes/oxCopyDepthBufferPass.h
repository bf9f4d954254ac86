#pragma once

#include "kernel/kydKernelApi.h"

#include "rendering/passes/oxOpenGLPass.h"

#include "scenegraph/core/oxPointer.h"

#include <string>

namespace ox {
class FBODescriptor;
class FrameBufferObject;
class oxBatchContexts;
} // namespace ox

namespace kyd {

// Saves the opaque layer's depth before the ghost layer is drawn into the
// same G-buffer: the blend needs both depths to mix only where a ghost lies
// in front. Frames without ghosts copy nothing.
class KYD_KERNEL_API oxCopyDepthBufferPass : public ox::oxOpenGLPass {
public:
    oxCopyDepthBufferPass(const std::string& applicationName, const std::string& depthCopyName,
                          const std::string& ghostBatchesName);
    ~oxCopyDepthBufferPass() override;

    void inOutVariableResolution(ox::oxGenericPassPipelineCompileContext* context) override;
    void begin(bool nested) override;
    void run() override;

    // Frames in which the depth was copied, since construction.
    int getCopyCount() const { return mCopies; }

private:
    ox::FBODescriptor* mGBuffer = nullptr;
    std::string mDepthCopyName;
    std::string mGhostBatchesName;
    ox::oxPointer<ox::FrameBufferObject> mFrameBuffer;
    ox::oxPointer<ox::FrameBufferObject> mUnusedFrameBuffer;
    ox::oxBatchContexts* mGhostBatches = nullptr;
    int mCopies = 0;
};

} // namespace kyd
