#pragma once

#include <cstdint>

namespace ox {

// Morton (Z-order) codes of grid cells: bit i of x goes to bit 3i, of y to
// bit 3i + 1, of z to bit 3i + 2. Quantising points into cells and clamping
// to the grid belong to the caller. Branch-free, so that sorting loops over
// millions of points stay free of mispredictions.

// 10 bits per coordinate. Coordinates must be below 1024: the caller clamps
// them (an unsigned minimum with the grid's last cell). A larger one leaves
// the layout: bit 10 of x lands in bit 30, of y in bit 31, of z nowhere.
inline uint32_t interleaveBits30(uint32_t x, uint32_t y, uint32_t z)
{
    const auto spread = [](uint32_t v) {
        v = (v * 0x10001u) & 0xFF0000FFu;
        v = (v * 0x101u) & 0x0F00F00Fu;
        v = (v * 0x11u) & 0xC30C30C3u;
        v = (v * 5u) & 0x49249249u;
        return v;
    };
    return spread(x) | (spread(y) << 1) | (spread(z) << 2);
}

// 21 bits per coordinate; higher bits of the coordinates are ignored, so bit
// 63 of the code is always 0.
inline uint64_t interleaveBits63(uint64_t x, uint64_t y, uint64_t z)
{
    const auto spread = [](uint64_t v) {
        v &= 0x1FFFFFull;
        v = (v | (v << 32)) & 0xFFFF00000000FFFFull;
        v = (v | (v << 16)) & 0x00FF0000FF0000FFull;
        v = (v | (v << 8)) & 0xF00F00F00F00F00Full;
        v = (v | (v << 4)) & 0x30C30C30C30C30C3ull;
        v = (v | (v << 2)) & 0x1249249249249249ull;
        return v;
    };
    return spread(x) | (spread(y) << 1) | (spread(z) << 2);
}

} // namespace ox
