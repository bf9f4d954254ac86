#pragma once

#include "platform/wm4/Wm4Vector2.h"
#include "platform/wm4/Wm4Vector3.h"

#include <cstdint>

namespace ctr {

// A vertex on the integer grid of a view: x to the right, y upwards, z away
// from the viewer; valid coordinates lie in 0 .. 2^bits - 1 of their axis.
struct BakedVertex {
    int32_t x = 0;
    int32_t y = 0;
    int32_t z = 0;

    // Baking failed (behind the eye, or outside the view box). No grid of an
    // accepted size reaches 2^28 on x and y, so the mark never names a grid point.
    static constexpr int32_t INVALID_COORDINATE = 268435456;
    static constexpr BakedVertex invalid() { return {INVALID_COORDINATE, INVALID_COORDINATE, INVALID_COORDINATE}; }

    bool isInvalid() const { return x == INVALID_COORDINATE && y == INVALID_COORDINATE && z == INVALID_COORDINATE; }
    bool operator==(const BakedVertex&) const = default;
    // Lexicographic x, then y, then z.
    bool operator<(const BakedVertex& o) const
    {
        if (x != o.x)
            return x < o.x;
        if (y != o.y)
            return y < o.y;
        return z < o.z;
    }
};

// A position along an edge: numerator, then a strictly positive denominator.
using Rational = Wm4::Vector2<int64_t>;
// Triangle normals and other exact products.
using Vector3i64 = Wm4::Vector3<int64_t>;

// The closed range [start, end] of the parameter along an edge (0 at its
// start, 1 at its end); empty unless start < end.
struct RationalInterval {
    Rational start{0, 1};
    Rational end{1, 1};
};

} // namespace ctr
