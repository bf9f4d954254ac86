#pragma once

#include "platform/wm4/Wm4Vector3.h"

#include <cstdint>

namespace ox {

// The records of the measurement features, all zero by default. Every
// position lies in feature space (see oxSingleFeature).

struct oxPointData {
    Wm4::Vector3<float> position{0.0f, 0.0f, 0.0f};
    // The surface normal; zero for an edge end point.
    Wm4::Vector3<float> normal{0.0f, 0.0f, 0.0f};
    // The single-precision error of the position, or an arc centre's radius error.
    float positionError = 0.0f;
    // The in-plane axes and radius of the arc whose centre the point is.
    Wm4::Vector3<float> frameU{0.0f, 0.0f, 0.0f};
    Wm4::Vector3<float> frameV{0.0f, 0.0f, 0.0f};
    float radius = 0.0f;
    // 0 a plain point, 1 a line's midpoint, 2 an arc's centre.
    std::uint32_t sourceType = 0;
};

struct oxStraightLineData {
    Wm4::Vector3<float> start{0.0f, 0.0f, 0.0f};
    Wm4::Vector3<float> end{0.0f, 0.0f, 0.0f};
    float length = 0.0f;
    // The position errors of both ends, summed.
    float positionError = 0.0f;
};

struct oxArcOfCircleData {
    Wm4::Vector3<float> center{0.0f, 0.0f, 0.0f};
    // Unit normal of the circle's plane.
    Wm4::Vector3<float> normal{0.0f, 0.0f, 0.0f};
    // Unit vector towards the arc's first point; the arc runs from axisU towards axisV.
    Wm4::Vector3<float> axisU{0.0f, 0.0f, 0.0f};
    Wm4::Vector3<float> axisV{0.0f, 0.0f, 0.0f};
    float radius = 0.0f;
    // Degrees, 0 to 360.
    float angle = 0.0f;
    // Half the spread of the centre distances of the arc's points.
    float radiusError = 0.0f;
    float angleError = 0.0f;
};

// A box in the frame of three axes: a point axis0 * x + axis1 * y + axis2 * z
// with every coordinate between the matching components of boxMin and boxMax.
struct oxGeometryData {
    Wm4::Vector3<float> boxMax{0.0f, 0.0f, 0.0f};
    Wm4::Vector3<float> boxMin{0.0f, 0.0f, 0.0f};
    Wm4::Vector3<float> axis0{0.0f, 0.0f, 0.0f};
    Wm4::Vector3<float> axis1{0.0f, 0.0f, 0.0f};
    Wm4::Vector3<float> axis2{0.0f, 0.0f, 0.0f};
};

} // namespace ox
