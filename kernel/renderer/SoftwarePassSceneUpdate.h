#pragma once

#include "kernel/kydKernelApi.h"

#include "scenegraph/engine/oxVisibleSetProducer.h"
#include "softrenderer/engine/oxSoftwareCutPlaneSceneUpdate.h"
#include "softrenderer/engine/oxSoftwareRendererPass.h"

#include <string>
#include <vector>

namespace ox {
class oxSpatial;
} // namespace ox

namespace kyd {

class kydSceneGraphAnalyzer;

// The first pass of a software frame: brings the flattened scenes up to date
// when the scene changed or the updater asks, publishes the visited
// geometries so that their buffers stay in memory, and gathers the cut
// planes under the given root.
class KYD_KERNEL_API SoftwarePassSceneUpdate : public ox::oxSoftwareRendererPass,
                                               public ox::oxVisibleSetProducer,
                                               public ox::oxSoftwareCutPlaneSceneUpdate {
public:
    explicit SoftwarePassSceneUpdate(const std::string& name);
    ~SoftwarePassSceneUpdate() override;

    void run() override;
    void inOutVariableResolution(ox::oxGenericPassPipelineCompileContext*) override {}

    const std::vector<ox::oxRenderableSpatial*>& getVisibleSet() const override { return mVisibleSet; }
    std::vector<ox::oxRenderableSpatial*>& editVisibleSet() override { return mVisibleSet; }
    uint32_t getResourceValidationMask() const override;

    // Kept for the renderer; the pass reads the visible set through the updater.
    void setSceneAnalyzer(kydSceneGraphAnalyzer* analyzer) { mAnalyzer = analyzer; }
    kydSceneGraphAnalyzer* getSceneAnalyzer() const { return mAnalyzer; }
    void setCutPlaneRoot(ox::oxSpatial* root) { mCutPlaneRoot = root; }
    ox::oxSpatial* getCutPlaneRoot() const { return mCutPlaneRoot; }

private:
    std::vector<ox::oxRenderableSpatial*> mVisibleSet;
    kydSceneGraphAnalyzer* mAnalyzer = nullptr;
    ox::oxSpatial* mCutPlaneRoot = nullptr;
};

} // namespace kyd
