#pragma once

#include "rendering/batching/oxEarlyZBufferSetBuilder.h"
#include "rendering/oxRenderingApi.h"
#include "rendering/passes/oxOpenGLPass.h"

#include <string>
#include <vector>

namespace ox {

// Turns the frame's visible set into the batches of a depth-only pre-pass,
// published as "GBufferEarlyZBatches"; while "enableEarlyZCulling" is off
// the batch objects are deleted and the list stays empty.
class OX_RENDERING_API oxOpenGLPassBuildEarlyZPassBatches : public oxOpenGLPass {
public:
    explicit oxOpenGLPassBuildEarlyZPassBatches(const std::string& name);
    ~oxOpenGLPassBuildEarlyZPassBatches() override;

    void run() override;
    void inOutVariableResolution(oxGenericPassPipelineCompileContext* context) override;

    const oxBatchContexts& getBatches() const { return mBuilder.getBatches(); }

private:
    bool* mEnableEarlyZCulling = nullptr;
    oxEarlyZBufferSetBuilder mBuilder;
    std::vector<oxRenderableSpatial*>* mVisibleSet = nullptr;
};

} // namespace ox
