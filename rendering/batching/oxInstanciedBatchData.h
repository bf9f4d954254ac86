#pragma once

#include "rendering/batching/oxBatchData.h"
#include "rendering/oxRenderingApi.h"

#include <cstdint>

namespace ox {

// Base of the data of instanced batches: the draw sets, before each chunk,
// the first instance of the chunk and how many it holds, from which the
// callbacks pick the per-instance values they send.
class OX_RENDERING_API oxInstanciedBatchData : public oxBatchData {
public:
    void setInstanceNumber(uint32_t number) { mInstanceNumber = number; }
    uint32_t getInstanceNumber() const { return mInstanceNumber; }
    void setInstanceBatchIndex(uint32_t index) { mInstanceBatchIndex = index; }
    uint32_t getInstanceBatchIndex() const { return mInstanceBatchIndex; }

protected:
    explicit oxInstanciedBatchData(int32_t type) : oxBatchData(type) {}

private:
    uint32_t mInstanceNumber = 0;
    uint32_t mInstanceBatchIndex = 0;
};

} // namespace ox
