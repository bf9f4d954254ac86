#pragma once

#include "kernel/kydKernelApi.h"

#include "rendering/passes/oxOpenGLPass.h"

#include <string>

namespace kyd {

// Keeps the lit opaque picture under a name of its own before the passes
// after it publish a new "OUT_TEXTURE".
class KYD_KERNEL_API kydOutTextureRegisterPass : public ox::oxOpenGLPass {
public:
    kydOutTextureRegisterPass(const std::string& applicationName, const std::string& outputName);
    ~kydOutTextureRegisterPass() override;

    void run() override;

    const std::string& getOutputName() const { return mOutputName; }

private:
    std::string mOutputName;
};

} // namespace kyd
