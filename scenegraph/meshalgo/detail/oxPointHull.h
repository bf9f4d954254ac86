#pragma once

#include "platform/wm4/Wm4Vector3.h"

#include <array>
#include <cstdint>
#include <vector>

namespace ox::detail {

// Convex hull of a point array by quickhull: outside sets per face, the apex
// the farthest point of one set, its visible faces found by walking face
// neighbours from that face, so an insertion touches only the region it
// changes. Every side test is exact (oxHullPredicates.h): repeated points
// and points on a face's plane are never outside it, so exactly coplanar
// CAD points give coplanar triangles, never a broken surface.
struct oxPointHull {
    enum class Shape {
        None,  // fewer than four points, or all of them on one line
        Flat,  // all points on one plane: polygon holds the boundary
        Solid, // triangles holds the closed surface
    };

    Shape shape = Shape::None;
    // Solid: point indices, counter-clockwise seen from outside; every edge
    // shared by exactly two triangles.
    std::vector<std::array<uint32_t, 3>> triangles;
    // Flat: the convex polygon's corners, counter-clockwise around normal,
    // points on its edges left out.
    std::vector<uint32_t> polygon;
    // Flat: (b - a) x (c - a) of three points of the plane, not normalised.
    Wm4::Vector3<double> normal;

    // False only when the surface built fails its closure check, which exact
    // side tests should never allow; the caller may then retry on jittered
    // points.
    bool compute(const std::vector<Wm4::Vector3<double>>& points);
};

} // namespace ox::detail
