#pragma once

#include <algorithm>

namespace ox {

// How lit colours reach the 8-bit picture, in both engines, the captures and
// the thumbnails. The OpenGL engine's default lights (a key, a fill and a
// back light of full strength) add up to about 1.1 on a white face turned to
// the camera, and across a white sphere they only run from about 0.85 to
// 1.3: shown as they are, every light part would sit at the top of the
// scale, and even brought under it by an exposure alone a light part's
// shading keeps barely a third of the levels it could use. The exposure
// brings the sum back under full scale with room to spare; below the knee a
// gentle quadratic then lends the upper levels a little of the lower ones'
// slope (the contrast: the slope runs from 1 - contrast at black to
// 1 + contrast at the knee, and the knee stays where it is), so that light
// and white parts keep their shading and stand apart as mid and dark ones
// do, while a dark paint loses only a few levels. Above the knee the curve
// rolls off towards 1 without reaching it (continuous, with the slope it has
// at the knee, falling after), so that a highlight or a light stronger than
// the default ones still shows every step instead of burning to white. The
// curve is applied to the brightest channel and the three are scaled
// together: a paint keeps its hue instead of drifting to yellow or white as
// each channel saturates on its own.
//
// The curve lives here alone: the OpenGL engine's final conversion
// ("Common/displayTone.inc") receives its numbers as its uDisplayTone
// uniform, and the software engine's lighting reads them. Both write the
// curve in their own language; their tests hold them to this one, whose
// levels its own test pins. The exposure belongs to the lights a picture is
// lit by: kDisplayToneExposure is that of the OpenGL engine's default
// lights, and other lights take it in the ratio of the light they give a
// white face turned to the camera, so that a white part shows alike
// whatever lights it.
inline constexpr float kDisplayToneExposure = 0.75f;
// On the exposed level, in units of full scale.
inline constexpr float kDisplayToneKnee = 0.9f;
// Below the knee: how much slope the levels near black give to those near
// the knee; 0 keeps them as they are, 1 would flatten black.
inline constexpr float kDisplayToneContrast = 0.25f;

// The shown level of a lit level v (0 and up, full scale 1).
inline float displayTone(float v, float exposure = kDisplayToneExposure)
{
    const float exposed = v * exposure;
    if (!(exposed > kDisplayToneKnee))
        return exposed * ((1.0f - kDisplayToneContrast) + kDisplayToneContrast * exposed / kDisplayToneKnee);
    const float u = (1.0f + kDisplayToneContrast) * (exposed - kDisplayToneKnee) / (1.0f - kDisplayToneKnee);
    return kDisplayToneKnee + (1.0f - kDisplayToneKnee) * u / (1.0f + u);
}

// The factor that takes a lit colour whose brightest channel is `peak` (in
// any unit where `scale` is full scale) to its shown colour; that of black
// for a colour without light.
inline float displayToneFactor(float peak, float scale = 1.0f, float exposure = kDisplayToneExposure)
{
    if (!(peak > 0.0f) || !(scale > 0.0f))
        return exposure * (1.0f - kDisplayToneContrast);
    return displayTone(peak / scale, exposure) * scale / peak;
}

// The shown colour of a lit rgb triple (full scale 1).
inline void applyDisplayTone(float& r, float& g, float& b, float exposure = kDisplayToneExposure)
{
    const float factor = displayToneFactor(std::max(r, std::max(g, b)), 1.0f, exposure);
    r *= factor;
    g *= factor;
    b *= factor;
}

} // namespace ox
