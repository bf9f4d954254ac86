#pragma once

#include "kernel/kydKernelApi.h"

#include "rendering/passes/oxOpenGLPass.h"

namespace kyd {

class kydKeptPicturePass;

// Opens the main configuration, before any pass walks the scene: a frame
// that only the highlight's pulse asked for, once the picture keeper holds
// the pulse's two ends, is their blend, and no pass after this one runs.
class KYD_KERNEL_API kydPulseFramePass : public ox::oxOpenGLPass {
public:
    // The keeper belongs to the same configuration, which outlives this pass's runs.
    kydPulseFramePass(const std::string& applicationName, kydKeptPicturePass* keeper);

    void run() override;

private:
    kydKeptPicturePass* mKeeper;
};

} // namespace kyd
