#pragma once

#include "kernel/kydKernelApi.h"

#include "rendering/device/oxSurfaceRectangle.h"

#include <cstdint>
#include <vector>

namespace kyd {

// Disjoint rectangles of whole tiles (`tile` pixels square, counted from the
// origin, clipped to width x height) covering every pixel of `areas` grown
// by `margin` on each side. Tiles in a row join into one rectangle, and rows
// of the same span into one. When that gives more than `maxRectangles`, the
// tiles are doubled until it does not: each rectangle costs a draw of every
// pass over it, and a coarser cover only adds pixels.
[[nodiscard]] KYD_KERNEL_API std::vector<ox::oxSurfaceRectangle>
CoverWithTiles(const std::vector<ox::oxSurfaceRectangle>& areas, int32_t margin, int32_t tile, int32_t width,
               int32_t height, std::size_t maxRectangles);

} // namespace kyd
