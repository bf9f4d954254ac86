#pragma once

#include "kernel/clip/clipData.h"

#include <cstdint>
#include <vector>

namespace ox {
class oxGeometry;
}

namespace clip::detail {

// A closed loop of the section: its points are loopPoints[first ..
// first + count), count in bits 0 to 30, bit 31 set when the loop is
// clockwise about the plane normal (signed area not positive).
struct CutLoop {
    static constexpr uint32_t kClockwise = 0x80000000u;

    uint32_t first = 0;
    uint32_t count = 0;
    float area = 0.0f;

    uint32_t size() const { return count & ~kClockwise; }
    bool clockwise() const { return (count & kClockwise) != 0; }
};

// An outer loop and the holes it contains.
struct OuterLoop {
    uint32_t loop = 0;
    std::vector<uint32_t> holes;
};

// The projection of a plane: t the dominant axis of its normal (z before y
// before x on equal values), u and v the two that follow it.
struct PlaneAxes {
    int t = 2, u = 0, v = 1;
};
PlaneAxes AxesOf(const Plane& plane);

// The cut segments of the triangles welded into loops that run
// counter-clockwise about the normal for outer boundaries, whatever the
// winding of the mesh. Only exactly equal crossing points are welded.
void BuildCutLoops(const ox::oxGeometry* geometry, const Plane& plane, std::vector<Point>& loopPoints,
                   std::vector<CutLoop>& loops);

// The counter-clockwise loops that are outer boundaries, in the order of
// loops, each with the clockwise loops it directly contains as holes.
std::vector<OuterLoop> ClassifyLoops(const Plane& plane, const std::vector<Point>& loopPoints,
                                     const std::vector<CutLoop>& loops);

// The outer loop with its holes joined by zero-width bridges, appended to
// polygon; answers the polygon's point count (0, nothing appended, below 3).
// A hole that no bridge reaches is left out.
uint32_t BridgeHoles(const Plane& plane, const PlaneAxes& axes, const std::vector<Point>& loopPoints,
                     const std::vector<CutLoop>& loops, const OuterLoop& outer, std::vector<Point>& polygon);

} // namespace clip::detail
