#pragma once

#include "meshlib/core/oxMortonCode.h"

#include <cstdint>
#include <cstring>

namespace ox::detail {

// The mark lives in bit 0 of x: one ulp, so positions read through
// markedX() are those of the unmarked point, whatever searches are running.
inline std::uint32_t floatBits(float f)
{
    std::uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

inline float bitsFloat(std::uint32_t u)
{
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
}

inline bool isMarked(const float* point)
{
    return (floatBits(point[0]) & 1u) != 0;
}
inline void setMark(float* point)
{
    point[0] = bitsFloat(floatBits(point[0]) | 1u);
}
inline void clearMark(float* point)
{
    point[0] = bitsFloat(floatBits(point[0]) & ~1u);
}
inline float unmarkedX(const float* point)
{
    return bitsFloat(floatBits(point[0]) & ~1u);
}

// Squared distance summed x, y, z in float, as the reference k-d tree of the
// tests sums it: equal inputs give equal distances bit for bit.
inline float squaredDistance(const float* q, const float* point)
{
    const float dx = q[0] - unmarkedX(point);
    const float dy = q[1] - point[1];
    const float dz = q[2] - point[2];
    float d = 0.0f;
    d += dx * dx;
    d += dy * dy;
    d += dz * dz;
    return d;
}

// Bit i of v goes to bit 3i.
inline std::uint64_t spreadBits21(std::uint64_t v)
{
    v &= 0x1FFFFFull;
    v = (v | (v << 32)) & 0x001F00000000FFFFull;
    v = (v | (v << 16)) & 0x001F0000FF0000FFull;
    v = (v | (v << 8)) & 0x100F00F00F00F00Full;
    v = (v | (v << 4)) & 0x10C30C30C30C30C3ull;
    v = (v | (v << 2)) & 0x1249249249249249ull;
    return v;
}

// The inverse of spreadBits21 on bits 0, 3, 6 ...
inline std::uint32_t compactBits21(std::uint64_t v)
{
    v &= 0x1249249249249249ull;
    v = (v ^ (v >> 2)) & 0x10C30C30C30C30C3ull;
    v = (v ^ (v >> 4)) & 0x100F00F00F00F00Full;
    v = (v ^ (v >> 8)) & 0x001F0000FF0000FFull;
    v = (v ^ (v >> 16)) & 0x001F00000000FFFFull;
    v = (v ^ (v >> 32)) & 0x1FFFFFull;
    return std::uint32_t(v);
}

// x in the lowest bit, then y, then z; cells of the 30-bit grid are below 1024.
inline std::uint32_t mortonCells30(std::uint32_t x, std::uint32_t y, std::uint32_t z)
{
    return interleaveBits30(x, y, z);
}

inline std::uint64_t mortonCells63(std::uint32_t x, std::uint32_t y, std::uint32_t z)
{
    return interleaveBits63(x, y, z);
}

// Index of the highest set bit of a ^ b; 0 when they are equal.
inline std::uint32_t highestDifferingBit(std::uint64_t a, std::uint64_t b)
{
    const std::uint64_t d = a ^ b;
    return d == 0 ? 0u : 63u - std::uint32_t(__builtin_clzll(d));
}

// Cell coordinate of a grid value: truncated toward zero, and anything that
// is not a cell of the grid (negative beyond one cell, too large, NaN)
// counts as the last cell.
inline std::uint32_t gridCell(float scaled, std::uint32_t maxCell)
{
    if (!(scaled > -1.0f) || !(scaled < float(maxCell)))
        return maxCell;
    return std::uint32_t(scaled);
}

} // namespace ox::detail
