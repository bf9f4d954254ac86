#pragma once

#include "kernel/kydKernelApi.h"

#include "rendering/passes/oxOpenGLPass.h"

#include <cstdint>

namespace kyd {

struct kydHighlightRegion;

// Last in the main configuration: keeps a copy of every whole frame's
// picture, and makes the picture of a frame of the highlight alone from
// that copy and the pixels around the highlight the frame drew anew.
class KYD_KERNEL_API kydKeptPicturePass : public ox::oxOpenGLPass {
public:
    explicit kydKeptPicturePass(const std::string& applicationName);
    ~kydKeptPicturePass() override;
    kydKeptPicturePass(const kydKeptPicturePass&) = delete;
    kydKeptPicturePass& operator=(const kydKeptPicturePass&) = delete;

    void inOutVariableResolution(ox::oxGenericPassPipelineCompileContext* context) override;
    void run() override;

private:
    // Copies the rectangle from one texture to the other through two frame
    // buffers of the pass's own; the bound frame buffer is restored.
    void copy(uint32_t from, uint32_t to, int32_t x, int32_t y, int32_t width, int32_t height);

    kydHighlightRegion* mRegion = nullptr;
    uint32_t mReadFrameBuffer = 0;
    uint32_t mDrawFrameBuffer = 0;
};

} // namespace kyd
