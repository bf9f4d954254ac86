#pragma once

#include "rendering/batching/oxBatchData.h"
#include "rendering/oxRenderingApi.h"

namespace ox {

class FrameBufferObject;

// Data of the light passes: the accumulation buffer the lights add into and
// whether this is the first geometry pass of the frame.
class OX_RENDERING_API oxLightPassBatchData : public oxBatchData {
public:
    oxLightPassBatchData(bool firstGeometryPass, FrameBufferObject* buffer)
        : oxBatchData(BT_LIGHT), mAccumLightBuffer(buffer), mFirstGeometryPass(firstGeometryPass)
    {}

    // Not owned.
    FrameBufferObject* getAccumLightBuffer() const { return mAccumLightBuffer; }
    bool isFirstGeometryPass() const { return mFirstGeometryPass; }

private:
    FrameBufferObject* mAccumLightBuffer;
    bool mFirstGeometryPass;
};

} // namespace ox
