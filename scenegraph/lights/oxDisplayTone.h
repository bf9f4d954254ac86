#pragma once

#include <algorithm>

namespace ox {

// How lit colours reach the 8-bit picture. The viewer's lights add up past
// full scale on a face turned to them (two key lights, the ambient and the
// highlights): cut off at 1, a white or light part would show as a flat
// silhouette and a light texture would lose its detail. Values up to the
// knee are shown as they are, so mid and dark colours keep their exact
// level; above it the curve rolls off towards 1 without reaching it
// (continuous, with slope 1 at the knee and falling after), so that every
// step of light still shows. The curve is applied to the brightest channel
// and the three are scaled together: the paint keeps its hue instead of
// drifting to yellow or white as each channel saturates on its own.
//
// The OpenGL engine's final conversion ("Common/displayTone.inc") holds the
// same curve in GLSL: keep the two alike.
inline constexpr float kDisplayToneKnee = 0.6f;

// The shown level of a lit level v (0 and up).
inline float displayTone(float v)
{
    if (!(v > kDisplayToneKnee))
        return v;
    const float u = (v - kDisplayToneKnee) / (1.0f - kDisplayToneKnee);
    return kDisplayToneKnee + (1.0f - kDisplayToneKnee) * u / (1.0f + u);
}

// The factor that takes a lit colour whose brightest channel is `peak` (in
// any unit where `scale` is full scale) to its shown colour.
inline float displayToneFactor(float peak, float scale = 1.0f)
{
    if (!(peak > kDisplayToneKnee * scale))
        return 1.0f;
    return displayTone(peak / scale) * scale / peak;
}

// The shown colour of a lit rgb triple (full scale 1).
inline void applyDisplayTone(float& r, float& g, float& b)
{
    const float factor = displayToneFactor(std::max(r, std::max(g, b)));
    r *= factor;
    g *= factor;
    b *= factor;
}

} // namespace ox
