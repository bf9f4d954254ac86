#pragma once

#include <cstdint>

namespace ox::detail {

// trunc(v) as a 64-bit integer, with the answer the processor's conversion
// gives where C++ leaves it undefined: NaN, infinities and values out of the
// 64-bit range convert to the "integer indefinite" 0x8000000000000000, whose
// low 32 bits are 0. So a flat axis (0 * infinity) lands in cell 0.
inline std::int64_t truncToInt64(float v)
{
    if (!(v > -9.2233720e18f && v < 9.2233720e18f))
        return INT64_MIN;
    return std::int64_t(v);
}

// The cell of a coordinate on a grid of `last + 1` cells: truncated, taken to
// 32 bits and read as unsigned, so that a negative result, like one past the
// end, falls into the last cell.
inline std::uint32_t gridCell(float v, std::uint32_t last)
{
    const std::uint32_t cell = std::uint32_t(std::uint64_t(truncToInt64(v)));
    return cell >= last ? last : cell;
}

} // namespace ox::detail
