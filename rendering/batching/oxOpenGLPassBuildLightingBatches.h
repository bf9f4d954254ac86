#pragma once

#include "rendering/batching/oxFillLightingGBufferSetBuilder.h"
#include "rendering/oxRenderingApi.h"
#include "rendering/passes/oxOpenGLPass.h"

#include <string>
#include <vector>

namespace ox {

// Turns the frame's visible set into the opaque and transparent batches that
// fill the G-buffer, published as "GBufferBatches" and
// "TransparentBufferBatches".
class OX_RENDERING_API oxOpenGLPassBuildLightingBatches : public oxOpenGLPass {
public:
    explicit oxOpenGLPassBuildLightingBatches(const std::string& name);
    ~oxOpenGLPassBuildLightingBatches() override;

    void run() override;
    void inOutVariableResolution(oxGenericPassPipelineCompileContext* context) override;

    void setPassShaderName(const std::string& name) { mBuilder.setPassShaderName(name); }
    void noPassShader() { mBuilder.noPassShader(); }
    void setByPassRenderableState(bool bypass) { mBuilder.setByPassRenderableState(bypass); }
    const oxFillLightingGBufferSetBuilder& getBuilder() const { return mBuilder; }

private:
    oxFillLightingGBufferSetBuilder mBuilder;
    std::vector<oxRenderableSpatial*>* mVisibleSet = nullptr;
};

} // namespace ox
