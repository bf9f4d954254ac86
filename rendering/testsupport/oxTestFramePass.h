#pragma once

#include "rendering/passes/oxOpenGLPass.h"

#include <array>
#include <cstdint>

namespace ox::test {

// The last pass of a test pipeline: fills a texture of the frame's
// description with one colour and publishes it as "OUT_TEXTURE". With a
// forced size the published texture never fits the viewport, as a pipeline
// that leaves no usable frame.
class oxTestFramePass : public oxOpenGLPass {
public:
    oxTestFramePass();
    void run() override;

    std::array<uint8_t, 4> mColor{{10, 20, 30, 255}};
    // 0: the viewport's.
    int32_t mForcedWidth = 0;
    int32_t mForcedHeight = 0;
    int mRuns = 0;
    // Viewport of the last run.
    int32_t mLastWidth = 0;
    int32_t mLastHeight = 0;
};

} // namespace ox::test
