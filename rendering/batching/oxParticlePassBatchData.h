#pragma once

#include "rendering/batching/oxBatchData.h"
#include "rendering/oxRenderingApi.h"

namespace ox {

class oxParticlesData;

// Data of the particle passes: the particle system being drawn.
class OX_RENDERING_API oxParticlePassBatchData : public oxBatchData {
public:
    explicit oxParticlePassBatchData(oxParticlesData* data) : oxBatchData(BT_PARTICLE), mData(data) {}

    // Not owned.
    oxParticlesData* getParticleData() const { return mData; }

private:
    oxParticlesData* mData;
};

} // namespace ox
