#pragma once

#include "softrenderer/oxSoftwareRendererApi.h"

#include "softrenderer/engine/oxSoftwareRendererPass.h"

#include "platform/wm4/Wm4Vector2.h"

namespace ox {

// Sizes the buffers to the view, clears them and chooses the sub-pixel
// jitter of the sub-frame about to be drawn.
class OX_SOFTWARERENDERER_API oxSoftwareRendererPassInitDrawBuffers : public oxSoftwareRendererPass {
public:
    explicit oxSoftwareRendererPassInitDrawBuffers(const std::string& name);
    ~oxSoftwareRendererPassInitDrawBuffers() override;

    void run() override;
    void inOutVariableResolution(oxGenericPassPipelineCompileContext*) override {}

    // The sample offset inside the pixel, each coordinate in [0, 1), of
    // sub-frame n of a refinement of count sub-frames: the pixel centre for
    // sub-frame 0 and from count on; a rotated grid for count 25, a base-4
    // digit pattern for other counts.
    static Wm4::Vector2<float> GetJitter(unsigned n, unsigned count);
};

} // namespace ox
