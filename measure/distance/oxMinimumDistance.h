#pragma once

#include "measure/oxMeasureApi.h"

#include "scenegraph/math/oxGenericTransformation.h"

#include "platform/wm4/Wm4Vector3.h"

namespace ox {

class oxSingleFeature;

struct oxDistanceResult {
    float length = 0.0f;
    // Bounds how far the length may be off; -1 when nothing was computed.
    float error = 0.0f;
};

// The minimum distance between two features (points, lines, arcs, geometry
// data), each under its transformation times its world inverse. The first
// operand is the feature of higher kind (A for equal kinds): swapped tells
// that it is B, and the caller swaps the points back. Unsupported pairs give
// length +infinity and error -1 and write no points; a cancelled search gives
// (0, 0) and writes no points. cancel may be null; another thread may set it.
OX_MEASURE_API oxDistanceResult computeMinimumDistance(const oxSingleFeature* a, const oxSingleFeature* b,
                                                       const oxGenericTransformation<float>& Ta,
                                                       const oxGenericTransformation<float>& Tb, const bool* cancel,
                                                       Wm4::Vector3<float>& firstPoint,
                                                       Wm4::Vector3<float>& secondPoint, bool& swapped);

} // namespace ox
