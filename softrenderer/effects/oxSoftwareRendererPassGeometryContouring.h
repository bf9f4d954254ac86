#pragma once

#include "softrenderer/oxSoftwareRendererApi.h"

#include "softrenderer/effects/srGeometryContouring.h"
#include "softrenderer/engine/oxSoftwareRendererPass.h"

namespace ox {

// Draws black feature lines over the lit main scene.
class OX_SOFTWARERENDERER_API oxSoftwareRendererPassGeometryContouring : public oxSoftwareRendererPass {
public:
    // 0 outlines; 1 outlines, creases and folds; 2 none this frame.
    using tContourRenderingMode = int;

    explicit oxSoftwareRendererPassGeometryContouring(const std::string& name);
    ~oxSoftwareRendererPassGeometryContouring() override;

    void setContouringMode(tContourRenderingMode mode) { mRenderingMode = mode; }
    void run() override;
    void inOutVariableResolution(oxGenericPassPipelineCompileContext*) override {}

private:
    float mCreaseAngle = 30.0f;
    tContourRenderingMode mRenderingMode = 1;
    sr::srGeometryContouring mContouring;
};

} // namespace ox
