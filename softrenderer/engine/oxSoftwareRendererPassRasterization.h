/*
 * Declares the pass that owns one rasteriser for its whole life and feeds it from the context at
 * each run.
 */
#pragma once

#include "softrenderer/oxSoftwareRendererApi.h"

#include "softrenderer/engine/oxSoftwareRendererPass.h"

#include <memory>

namespace sr {
class srRasterizer;
} // namespace sr

namespace ox {

// Rasterises the context's scene hierarchy into its draw buffer.
class OX_SOFTWARERENDERER_API oxSoftwareRendererPassRasterization : public oxSoftwareRendererPass {
public:
    explicit oxSoftwareRendererPassRasterization(const std::string& name);
    ~oxSoftwareRendererPassRasterization() override;

    void run() override;
    void inOutVariableResolution(oxGenericPassPipelineCompileContext*) override {}

    // run() sets culling, threads, camera, offset, buffer, hierarchy and clip planes again, so
    // changes made to those here last only until then.
    sr::srRasterizer& editRasterizer() { return *mRasterizer; }

private:
    std::unique_ptr<sr::srRasterizer> mRasterizer;
};

} // namespace ox
