#pragma once

#include "kernel/kydKernelApi.h"

#include "rendering/device/oxSurfaceRectangle.h"

#include "platform/wm4/Wm4Matrix4.h"
#include "platform/wm4/Wm4Vector3.h"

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

// Where a world box (low..high) falls on a view of width x height pixels
// under a view-projection matrix taken with row vectors, as the programs
// take it.
enum class BoxOnView {
    // `pixels` holds every pixel whose centre the box's projection covers.
    Shown,
    // Wholly beside the view: no pixel.
    Outside,
    // A corner at or behind the eye: the box may cover any pixel.
    Unknown,
};
[[nodiscard]] KYD_KERNEL_API BoxOnView ProjectBox(const Wm4::Vector3<float>& low, const Wm4::Vector3<float>& high,
                                                  const Wm4::Matrix4<float>& viewProjection, int32_t width,
                                                  int32_t height, ox::oxSurfaceRectangle& pixels);

} // namespace kyd
