#pragma once

#include "rendering/batching/oxBatchContexts.h"
#include "rendering/oxRenderingApi.h"

#include <cstdint>
#include <vector>

namespace ox {

class oxCamera;
class oxRenderableSpatial;
class oxShaderMgr;

// Base of the objects that sort a frame's visible objects into batches. The
// builder owns the batch objects of its list and reuses them from frame to
// frame; its list's address is what a pass publishes to the pipeline.
class OX_RENDERING_API oxRenderingSetBuilderInterface {
public:
    oxRenderingSetBuilderInterface() = default;
    virtual ~oxRenderingSetBuilderInterface();
    oxRenderingSetBuilderInterface(const oxRenderingSetBuilderInterface&) = delete;
    oxRenderingSetBuilderInterface& operator=(const oxRenderingSetBuilderInterface&) = delete;

    // Fills the batches from the objects; true when at least one batch was
    // produced.
    virtual bool buildCustomRenderingSet(const std::vector<oxRenderableSpatial*>& objects, oxCamera* camera,
                                         oxShaderMgr* shaders, uint32_t flags) = 0;

    const oxBatchContexts& getBatches() const { return mBatches; }
    // Deletes the builder's own batch objects.
    void cleanBatch() { cleanBatch(mBatches); }

protected:
    // Deletes every batch object of the list, empties it and sets its used
    // count to 0.
    static void cleanBatch(oxBatchContexts& batches);

    oxBatchContexts mBatches;
};

} // namespace ox
