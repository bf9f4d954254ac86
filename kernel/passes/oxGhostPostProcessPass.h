#pragma once

#include "kernel/kydKernelApi.h"
#include "kernel/passes/BRDFPass.h"

#include <string>

namespace ox {
class oxBatchContexts;
} // namespace ox

namespace kyd {

// Lights the ghost layer like the opaque one, but into an 8-bit texture of
// its own, "TexGhost", which the layer blend mixes over the opaque picture.
// A frame without ghosts lights nothing: the blend then reads no ghost
// picture, and the lighting would cost a full-screen pass for it.
class KYD_KERNEL_API oxGhostPostProcessPass : public BRDFPass {
public:
    explicit oxGhostPostProcessPass(const std::string& environmentMapFolder);
    ~oxGhostPostProcessPass() override;

    void inOutVariableResolution(ox::oxGenericPassPipelineCompileContext* context) override;
    void begin(bool nested) override;
    void run() override;

    const std::string& getOutputName() const { return mOutputName; }

private:
    std::string mOutputName;
    // The ghost batch list, when the pipeline has one.
    const ox::oxBatchContexts* mGhostBatches = nullptr;
};

} // namespace kyd
