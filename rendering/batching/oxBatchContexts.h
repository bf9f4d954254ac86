#pragma once

#include "rendering/oxRenderingApi.h"

#include <cstdint>
#include <vector>

namespace ox {

class oxBatchRenderContext;

// The batches of a pass. The builder that fills the list owns the batch
// objects and reuses them from frame to frame: only the first mUsed entries
// belong to the current frame. Copies share the batch objects.
class OX_RENDERING_API oxBatchContexts {
public:
    oxBatchContexts() = default;
    oxBatchContexts(const oxBatchContexts&) = default;
    oxBatchContexts(oxBatchContexts&&) = default;
    oxBatchContexts& operator=(const oxBatchContexts&) = default;
    oxBatchContexts& operator=(oxBatchContexts&&) = default;
    ~oxBatchContexts() = default;

    std::vector<oxBatchRenderContext*> mBatches;
    uint64_t mUsed = 0;
};

} // namespace ox
