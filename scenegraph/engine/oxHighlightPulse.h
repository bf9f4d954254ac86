#pragma once

namespace ox {

// The selection pulse as both engines show it: the highlighted items' own
// pixels, already toned, are darkened towards the low end. Darkening after
// toning keeps the pulse visible whatever the tone curve does near the
// highlight's brightness, where a pulse of the material alone moves a pixel
// by a level or two.
inline constexpr float kHighlightLowEndShade = 0.85f;

// The share of their toned colour the highlighted pixels keep at a weight
// of the way from the pulse's low end (0) to its high end (1); NaN counts
// as the low end.
constexpr float HighlightPulseShade(float weight)
{
    const float w = !(weight > 0.0f) ? 0.0f : (weight > 1.0f ? 1.0f : weight);
    return kHighlightLowEndShade + (1.0f - kHighlightLowEndShade) * w;
}

} // namespace ox
