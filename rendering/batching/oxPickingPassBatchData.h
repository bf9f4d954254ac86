#pragma once

#include "rendering/batching/oxBatchData.h"
#include "rendering/oxRenderingApi.h"

#include "platform/wm4/Wm4Vector2.h"

namespace ox {

// Data of the picking passes: the id the next geometry is drawn with, and
// how pixels map to the viewport.
class OX_RENDERING_API oxPickingPassBatchData : public oxBatchData {
public:
    oxPickingPassBatchData(int id, float inverseWidth, float inverseHeight, float originX, float originY)
        : oxBatchData(BT_PICKING), mGeometryId(id), mInvSize(inverseWidth, inverseHeight),
          mViewportOrigin(originX, originY)
    {}

    // Answers the id, then moves on to the next one.
    int incrementGeometryId() { return mGeometryId++; }
    const Wm4::Vector2<float>& getInvSize() const { return mInvSize; }
    const Wm4::Vector2<float>& getViewportOrigin() const { return mViewportOrigin; }

private:
    int mGeometryId;
    Wm4::Vector2<float> mInvSize;
    Wm4::Vector2<float> mViewportOrigin;
};

} // namespace ox
