#pragma once

#include "softrenderer/oxSoftwareRendererApi.h"

#include "softrenderer/engine/oxSoftwareCutPlaneSceneUpdate.h"
#include "softrenderer/engine/oxSoftwareRendererPass.h"

#include "scenegraph/engine/oxVisibleSetProducer.h"

#include <vector>

namespace ox {

// The first pass of a software frame: rebuilds the flattened scenes when the
// scene changed (or the updater asks), publishes the geometries the updater
// visited so that their buffers stay resident, and gathers the cut planes.
class OX_SOFTWARERENDERER_API oxSoftwareRendererPassSceneUpdate : public oxSoftwareRendererPass,
                                                                  public oxVisibleSetProducer,
                                                                  public oxSoftwareCutPlaneSceneUpdate {
public:
    explicit oxSoftwareRendererPassSceneUpdate(const std::string& name);
    ~oxSoftwareRendererPassSceneUpdate() override;

    void run() override;
    void inOutVariableResolution(oxGenericPassPipelineCompileContext*) override {}

    const std::vector<oxRenderableSpatial*>& getVisibleSet() const override { return mVisibleSet; }
    std::vector<oxRenderableSpatial*>& editVisibleSet() override { return mVisibleSet; }
    uint32_t getResourceValidationMask() const override;

protected:
    // Where the cut planes are gathered: the whole scene, unless the caller
    // keeps them under a root of their own.
    virtual oxSpatial* cutPlaneRoot() const;

private:
    std::vector<oxRenderableSpatial*> mVisibleSet;
};

} // namespace ox
