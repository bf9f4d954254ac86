#pragma once

#include "rendering/occlusion/oxHBZOcclusion.h"
#include "rendering/occlusion/oxHBZTestData.h"
#include "rendering/oxRenderingApi.h"
#include "rendering/passes/oxOpenGLPass.h"
#include "rendering/passes/oxVisibleLight.h"

#include "scenegraph/engine/oxVisibleSetProducer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ox {

class FBODescriptor;
class oxHBZ_AABB_Core;
class oxSpatial;

// Publishes the visible set ("VisibleSet") and the visible lights
// ("VisibleLights") from the hierarchical Z-buffer test of a box per
// renderable leaf and level-of-detail node and a sphere per light against
// the G-buffer depth. Results arrive one frame late: frames 1 and 2 publish
// nothing, and every change of the item count withholds one frame. Lists
// are rebuilt when the scene root carries one of the bits 0x442 or a node
// was attached or taken out; boxes and lists hold references on their
// nodes, and nodes no longer in the scene never reach the visible set.
class OX_RENDERING_API oxHBZOcclusionPassCoreImplementation : public oxOpenGLPass, public oxVisibleSetProducer {
public:
    static constexpr uint32_t kRebuildBits = 0x442;
    static constexpr uint32_t kPoolGrowth = 20;

    explicit oxHBZOcclusionPassCoreImplementation(const std::string& name);
    ~oxHBZOcclusionPassCoreImplementation() override;

    std::string getStats() override;
    void begin(bool nested) override;
    void run() override;
    void inOutVariableResolution(oxGenericPassPipelineCompileContext* context) override;

    const std::vector<oxRenderableSpatial*>& getVisibleSet() const override { return mVisibleSet; }
    std::vector<oxRenderableSpatial*>& editVisibleSet() override { return mVisibleSet; }
    uint32_t getResourceValidationMask() const override;

    const oxVisibleLights& getVisibleLights() const { return mVisibleLights; }
    int getVisibleLightCount() const { return mVisibleLightCount; }
    const oxHBZTestData& getTestData() const { return mTestData; }
    const oxHBZOcclusion& getOcclusion() const { return mOcclusion; }
    std::size_t getPoolSize() const { return mPool.size(); }

protected:
    // Grows the pool by kPoolGrowth when index is past its end.
    oxHBZ_AABB_Core* getAABB(unsigned int index);
    void increasePool(unsigned int count);
    virtual void onResults(const unsigned char* data, unsigned int count, unsigned int bytesPerItem);

private:
    void rebuildLists();
    void appendCandidate(oxSpatial* node);

    std::vector<oxRenderableSpatial*> mVisibleSet;
    std::vector<oxRenderableSpatial*> mCandidates;
    oxVisibleLights mVisibleLights;
    std::vector<oxHBZ_AABB_Core*> mPool;
    int mVisibleLightCount = 0;
    oxHBZOcclusion mOcclusion;
    oxHBZTestData mTestData;
    FBODescriptor* mGBuffer = nullptr;
    uint64_t mCullingRevision = 0;
    std::vector<oxRenderableSpatial*> mLODScratch;
};

} // namespace ox
