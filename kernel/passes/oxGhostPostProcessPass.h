#pragma once

#include "kernel/kydKernelApi.h"
#include "kernel/passes/BRDFPass.h"

#include <string>

namespace kyd {

// Lights the ghost layer like the opaque one, but into an 8-bit texture of
// its own, "TexGhost", which the layer blend mixes over the opaque picture.
class KYD_KERNEL_API oxGhostPostProcessPass : public BRDFPass {
public:
    explicit oxGhostPostProcessPass(const std::string& environmentMapFolder);
    ~oxGhostPostProcessPass() override;

    void begin(bool nested) override;

    const std::string& getOutputName() const { return mOutputName; }

private:
    std::string mOutputName;
};

} // namespace kyd
