#pragma once

#include "rendering/oxRenderingApi.h"
#include "rendering/passes/oxOpenGLPass.h"

#include "scenegraph/bounds/oxCuller.h"
#include "scenegraph/engine/oxVisibleSetProducer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ox {

// Publishes as "VisibleSet" the renderables inside the camera frustum, with
// the producer's level-of-detail policy. The set is computed again when the
// scene root carries one of the bits 0x45 (world data, camera node, world
// bound) or a node was attached or taken out since; otherwise it stays.
class OX_RENDERING_API oxClassicOcclusionPass : public oxOpenGLPass, public oxVisibleSetProducer {
public:
    static constexpr uint32_t kRecomputeBits = 0x45;

    explicit oxClassicOcclusionPass(const std::string& name);
    ~oxClassicOcclusionPass() override;

    // "Number ov Visible Items: " and the count.
    std::string getStats() override;
    void begin(bool nested) override;
    void run() override;
    void inOutVariableResolution(oxGenericPassPipelineCompileContext* context) override;

    const std::vector<oxRenderableSpatial*>& getVisibleSet() const override { return mCuller.GetVisibleSet(); }
    std::vector<oxRenderableSpatial*>& editVisibleSet() override { return mCuller.GetVisibleSet(); }
    uint32_t getResourceValidationMask() const override;

private:
    oxCuller mCuller;
    uint64_t mCullingRevision = 0;
};

} // namespace ox
