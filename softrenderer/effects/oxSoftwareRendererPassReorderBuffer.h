#pragma once

#include "softrenderer/oxSoftwareRendererApi.h"

#include "softrenderer/effects/srBufferMortonToRowMajor.h"
#include "softrenderer/engine/oxSoftwareRendererPass.h"

namespace ox {

// Turns the tiled colour of the draw buffer into the row-major frame buffer,
// placed at the engine's viewport origin.
class OX_SOFTWARERENDERER_API oxSoftwareRendererPassReorderBuffer : public oxSoftwareRendererPass {
public:
    explicit oxSoftwareRendererPassReorderBuffer(const std::string& name);
    ~oxSoftwareRendererPassReorderBuffer() override;

    void run() override;
    void inOutVariableResolution(oxGenericPassPipelineCompileContext*) override {}

private:
    sr::srBufferMortonToRowMajor mConverter;
};

} // namespace ox
