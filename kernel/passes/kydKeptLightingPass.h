#pragma once

#include "kernel/kydKernelApi.h"

#include "rendering/passes/oxOpenGLPass.h"

namespace kyd {

struct kydHighlightRegion;

// Right after the opaque lighting: keeps a copy of the lighting of a whole
// frame drawn with a selection, from which the frames of the highlight
// alone relight only the selected items' pixels; ends the opaque lighting's
// use of the fill's marks.
class KYD_KERNEL_API kydKeptLightingPass : public ox::oxOpenGLPass {
public:
    explicit kydKeptLightingPass(const std::string& applicationName);
    ~kydKeptLightingPass() override;

    void inOutVariableResolution(ox::oxGenericPassPipelineCompileContext* context) override;
    void run() override;

private:
    kydHighlightRegion* mRegion = nullptr;
};

} // namespace kyd
