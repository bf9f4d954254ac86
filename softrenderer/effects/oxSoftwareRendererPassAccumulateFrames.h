#pragma once

#include "softrenderer/oxSoftwareRendererApi.h"

#include "softrenderer/effects/srFramesAccumulation.h"
#include "softrenderer/engine/oxSoftwareRendererPass.h"

namespace ox {

// The last pass of a software frame: averages the frame into the displayed
// picture and counts it, until the context's frame count is reached.
class OX_SOFTWARERENDERER_API oxSoftwareRendererPassAccumulateFrames : public oxSoftwareRendererPass {
public:
    explicit oxSoftwareRendererPassAccumulateFrames(const std::string& name);
    ~oxSoftwareRendererPassAccumulateFrames() override;

    void run() override;
    void inOutVariableResolution(oxGenericPassPipelineCompileContext*) override {}

private:
    sr::srFramesAccumulation mAccumulation;
};

} // namespace ox
