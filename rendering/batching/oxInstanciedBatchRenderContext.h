#pragma once

#include "rendering/batching/oxBatchRenderContext.h"
#include "rendering/oxRenderingApi.h"

#include <cstdint>

namespace ox {

// A batch that draws its first geometry many times with instancing, cut
// into chunks of at most getMaxInstancesPerBatch instances. Before each
// chunk the batch data (an oxInstanciedBatchData) receives the first
// instance of the chunk and its size, from which the before callback picks
// the per-instance values (32 uniform components an instance).
class OX_RENDERING_API oxInstanciedBatchRenderContext : public oxBatchRenderContext {
public:
    // Instance components the per-instance uniforms may take.
    static constexpr uint32_t kComponentsPerInstance = 32;

    // Reads GL_MAX_VERTEX_UNIFORM_COMPONENTS from the current context: without
    // one the maximum is 0 (the whole count then goes in one draw).
    oxInstanciedBatchRenderContext();
    oxInstanciedBatchRenderContext(const oxInstanciedBatchRenderContext&) = default;
    oxInstanciedBatchRenderContext(oxInstanciedBatchRenderContext&&) = default;
    oxInstanciedBatchRenderContext& operator=(const oxInstanciedBatchRenderContext&) = default;
    oxInstanciedBatchRenderContext& operator=(oxInstanciedBatchRenderContext&&) = default;
    ~oxInstanciedBatchRenderContext() override = default;

    // `data` must be an oxInstanciedBatchData (or derive from it); with any
    // other data nothing is drawn.
    void draw(oxOpenGLPassRenderingContext* context, DrawCallback before, DrawCallback after,
              oxBatchData* data) override;

    void setInstanceNumber(uint32_t number) { mInstanceNumber = number; }
    uint32_t getInstanceNumber() const { return mInstanceNumber; }
    uint32_t getMaxInstancesPerBatch() const { return mMaxInstancesPerBatch; }
    void setMaxInstancesPerBatch(uint32_t maximum) { mMaxInstancesPerBatch = maximum; }

private:
    uint32_t mInstanceNumber = 1;
    uint32_t mMaxInstancesPerBatch = 128;
};

} // namespace ox
