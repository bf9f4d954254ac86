#pragma once

#include "rendering/oxRenderingApi.h"

#include <cstdint>

namespace ox {

// The per-pass data handed to the callbacks drawn around each object of a
// batch, tagged with the kind of pass that made it.
class OX_RENDERING_API oxBatchData {
public:
    enum BatchType : int32_t { BT_LIGHT = 0, BT_PARTICLE = 2, BT_TRANSPARENCY = 3, BT_PICKING = 4 };

    virtual ~oxBatchData() = default;
    int32_t getBatchType() const { return mBatchType; }

protected:
    explicit oxBatchData(int32_t type) : mBatchType(type) {}
    oxBatchData(const oxBatchData&) = default;
    oxBatchData& operator=(const oxBatchData&) = default;

private:
    int32_t mBatchType;
};

} // namespace ox
