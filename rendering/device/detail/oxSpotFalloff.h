#pragma once

namespace ox::detail {

// The spot programs fade a pixel by (aperture - hot spot) x this factor, both
// full angles in radians, so that the light reaches 0 at the fall-off angle.
// A fall-off not beyond the hot spot leaves no band to fade over: 0 lights
// the cone evenly up to its cut-off (the default light has both at 0), where
// a negative factor would brighten the light beyond its hot spot.
inline float spotFalloffFactor(float hotSpotDegrees, float falloffDegrees)
{
    constexpr float kRadiansPerDegree = 3.14159265358979f / 180.0f;
    const float band = (falloffDegrees - hotSpotDegrees) * kRadiansPerDegree;
    return band > 0.0f ? 1.0f / band : 0.0f;
}

} // namespace ox::detail
