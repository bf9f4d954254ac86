#pragma once

#include "softrenderer/oxSoftwareRendererApi.h"

#include "softrenderer/effects/srDepthDrivenBlending.h"
#include "softrenderer/engine/oxSoftwareRendererPass.h"

namespace ox {

// Blends the lit ghost image into the main draw buffer where the ghost lies in front.
class OX_SOFTWARERENDERER_API oxSoftwareRendererPassBlendWithGhost : public oxSoftwareRendererPass {
public:
    explicit oxSoftwareRendererPassBlendWithGhost(const std::string& name);
    ~oxSoftwareRendererPassBlendWithGhost() override;

    void run() override;
    void inOutVariableResolution(oxGenericPassPipelineCompileContext*) override {}

private:
    sr::srDepthDrivenBlending mBlending;
};

} // namespace ox
