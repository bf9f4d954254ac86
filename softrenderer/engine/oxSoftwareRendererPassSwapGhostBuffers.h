#pragma once

#include "softrenderer/oxSoftwareRendererApi.h"

#include "softrenderer/engine/oxSoftwareRendererPass.h"

namespace ox {

// Exchanges the main and ghost depth, colour, depth pyramids and scene
// hierarchies, so that the same rasterisation and lighting passes draw the
// ghost scene between two swaps. Nothing without a ghost buffer and hierarchy.
class OX_SOFTWARERENDERER_API oxSoftwareRendererPassSwapGhostBuffers : public oxSoftwareRendererPass {
public:
    explicit oxSoftwareRendererPassSwapGhostBuffers(const std::string& name);
    ~oxSoftwareRendererPassSwapGhostBuffers() override;

    void run() override;
    void inOutVariableResolution(oxGenericPassPipelineCompileContext*) override {}
};

} // namespace ox
