#pragma once

#include "kernel/kydKernelApi.h"

#include "rendering/passes/oxOpenGLPass.h"
#include "scenegraph/engine/oxVisibleSetProducer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kyd {

class kydSceneGraphAnalyzer;

// Publishes the scene analyser's visible set, not a copy, as "VisibleSet":
// the kernel culls on its own pool, the pipeline only draws what it found.
class KYD_KERNEL_API IPCOcclusionPass : public ox::oxOpenGLPass, public ox::oxVisibleSetProducer {
public:
    explicit IPCOcclusionPass(const std::string& applicationName);
    ~IPCOcclusionPass() override;

    // Not owned. Set before the pipeline compiles: the variable's address is
    // taken then.
    void setSceneGraphAnalyzer(kydSceneGraphAnalyzer* analyzer) { mAnalyzer = analyzer; }
    kydSceneGraphAnalyzer* getSceneGraphAnalyzer() const { return mAnalyzer; }

    void inOutVariableResolution(ox::oxGenericPassPipelineCompileContext* context) override;
    void begin(bool) override {}
    // Asks every visible geometry whether its buffers have reached the GPU.
    void run() override;
    std::string getStats() override { return {}; }

    // Without an analyser, an empty set.
    const std::vector<ox::oxRenderableSpatial*>& getVisibleSet() const override;
    std::vector<ox::oxRenderableSpatial*>& editVisibleSet() override;
    uint32_t getResourceValidationMask() const override;

private:
    kydSceneGraphAnalyzer* mAnalyzer = nullptr;
    std::vector<ox::oxRenderableSpatial*> mNoAnalyzerSet;
};

} // namespace kyd
