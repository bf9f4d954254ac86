#pragma once

#include <cstdint>

namespace ox {

class oxLight;

// Up to ten lights packed for the batches that light themselves in one
// forward pass (the transparent ones), in view space. Slots past mCount hold
// whatever an earlier batch left there.
struct UberLightDataPackage {
    static constexpr int kMaxLights = 10;
    // Shadow-casting lights one package can carry.
    static constexpr int kMaxShadowLights = 8;

    oxLight* mLights[kMaxLights] = {};
    // oxLight::LightType of the last packed light.
    int32_t mLastType = 0;
    int32_t mCount = 0;
    float mPositions[kMaxLights][3] = {};
    float mDirections[kMaxLights][3] = {};
    float mDiffuse[kMaxLights][3] = {};
    float mSpecular[kMaxLights][3] = {};
    float mIntensities[kMaxLights] = {};
    // The light's bleed value / 100.
    float mBleeds[kMaxLights] = {};
    float mCosAngles[kMaxLights] = {};
    float mInverseExponents[kMaxLights] = {};
    // By light type, angles in radians where noted:
    //   spot        1 / (fall-off - hot spot) (rad), far start, far end, hot spot (rad)
    //   directional fall-off, far start, far end, hot spot (as stored)
    //   point       fall-off (rad), far start, far end, hot spot (rad)
    float mAttenuations[kMaxLights][4] = {};
    float mDiffuseUsed[kMaxLights] = {};
    float mSpecularUsed[kMaxLights] = {};
    float mFarOn[kMaxLights] = {};
    float mCastShadow[kMaxLights] = {};
};

} // namespace ox
