#pragma once

#include "softrenderer/oxSoftwareRendererApi.h"

#include "softrenderer/effects/srLightingComputation.h"
#include "softrenderer/engine/oxSoftwareRendererPass.h"

#include <vector>

namespace ox {

class oxLight;
class oxSpatial;

// Shades the draw buffer; collects the lights again only when the context
// says they changed.
class OX_SOFTWARERENDERER_API oxSoftwareRendererPassComputeLighting : public oxSoftwareRendererPass {
public:
    explicit oxSoftwareRendererPassComputeLighting(const std::string& name);
    ~oxSoftwareRendererPassComputeLighting() override;

    // Lights are collected under this node, or under the context's scene
    // while none is set. Not owned.
    void setRootLightNode(oxSpatial* node) { mRootLightNode = node; }
    void run() override;
    void inOutVariableResolution(oxGenericPassPipelineCompileContext*) override {}

    sr::srLightingComputation& editComputation() { return mComputation; }

private:
    // A light node's children come before its own light; nothing under a
    // node that is never drawn.
    void collectLights(const oxSpatial* node);

    oxSpatial* mRootLightNode = nullptr;
    std::vector<const oxLight*> mLights;
    sr::srLightingComputation mComputation;
};

} // namespace ox
