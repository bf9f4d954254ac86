#pragma once

#include "rendering/oxRenderingApi.h"
#include "rendering/batching/oxBatchData.h"

namespace ox {

struct UberLightDataPackage;

// Carries the packed light set of the frame to the transparent batches,
// which light themselves in a forward pass.
class OX_RENDERING_API oxTransparencyPassBatchData : public oxBatchData {
public:
    explicit oxTransparencyPassBatchData(UberLightDataPackage* package) : oxBatchData(BT_TRANSPARENCY), mData(package)
    {}

    // Not owned.
    UberLightDataPackage* getTransparentData() const { return mData; }

private:
    UberLightDataPackage* mData;
};

} // namespace ox
