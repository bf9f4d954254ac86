#pragma once

#include "platform/wm4/Wm4Vector3.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace ox::detail {

// The largest float: "not measured" for distances and line parameters.
inline constexpr float kUnmeasured = std::numeric_limits<float>::max();

// Unit normal of (p1 - p0) x (p2 - p0); zero when it has no length or its
// inverse length is not finite.
inline Wm4::Vector3<float> faceNormal(const Wm4::Vector3<float>& p0, const Wm4::Vector3<float>& p1,
                                      const Wm4::Vector3<float>& p2)
{
    const Wm4::Vector3<float> n = (p1 - p0).Cross(p2 - p0);
    const double length = std::sqrt(double(n.X()) * n.X() + double(n.Y()) * n.Y() + double(n.Z()) * n.Z());
    const double inverse = length > 0.0 ? 1.0 / length : 0.0;
    if (!(inverse > 0.0) || !std::isfinite(inverse))
        return Wm4::Vector3<float>(0.0f, 0.0f, 0.0f);
    return Wm4::Vector3<float>(float(n.X() * inverse), float(n.Y() * inverse), float(n.Z() * inverse));
}

// Bit patterns of a position as an ordered key: a strict order even for NaN,
// with -0 taken as +0 so that the two zeros, which compare equal, share a key.
inline std::array<uint32_t, 3> positionKey(const Wm4::Vector3<float>& p)
{
    std::array<uint32_t, 3> key{};
    for (int k = 0; k < 3; ++k) {
        const float value = p[k] == 0.0f ? 0.0f : p[k];
        std::memcpy(&key[size_t(k)], &value, sizeof(float));
    }
    return key;
}

// Parameter of the foot of p on the line a-b (0 at a, 1 at b), the foot
// written to foot. kUnmeasured, foot untouched, when a and b coincide.
float projectPointOnLine(const Wm4::Vector3<float>& a, const Wm4::Vector3<float>& b, const Wm4::Vector3<float>& p,
                         Wm4::Vector3<float>& foot);

} // namespace ox::detail
