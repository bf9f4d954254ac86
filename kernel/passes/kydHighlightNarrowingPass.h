#pragma once

#include "kernel/kydKernelApi.h"

#include "rendering/passes/oxOpenGLPass.h"

namespace kyd {

struct kydHighlightRegion;

// Ahead of the anti-aliasing in a frame of the highlight alone: from here on
// the screen quads are drawn only in the tiles the picture keeper takes.
// The passes before it drew in the wider tiles around those, which the
// anti-aliasing reads; its own result is wanted only where it is taken.
class KYD_KERNEL_API kydHighlightNarrowingPass : public ox::oxOpenGLPass {
public:
    explicit kydHighlightNarrowingPass(const std::string& applicationName);
    ~kydHighlightNarrowingPass() override;

    void inOutVariableResolution(ox::oxGenericPassPipelineCompileContext* context) override;
    void run() override;

private:
    kydHighlightRegion* mRegion = nullptr;
};

} // namespace kyd
