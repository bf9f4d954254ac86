#pragma once

#include "contouring/oxContouringApi.h"

#include <memory>

namespace ox {
class oxProgressNotifierInterface;
} // namespace ox

namespace ctr {

class BakedTriangles;
class LineSegmentSet;

// The lines along which baked triangles cut through each other, reduced to
// their visible pieces in world space. The baked triangles must be
// initialised and outlive this handle; each run is independent.
class OX_CONTOURING_API TrianglesIntersection {
public:
    explicit TrianglesIntersection(const BakedTriangles& triangles);
    ~TrianglesIntersection();
    TrianglesIntersection(const TrianglesIntersection&) = delete;
    TrianglesIntersection& operator=(const TrianglesIntersection&) = delete;

    // Polled once per triangle, between the phases, once per candidate
    // segment and before the result is built. Not owned; may be null.
    void setProgressNotifier(ox::oxProgressNotifierInterface* notifier);
    // A new set owned by the caller; null when nothing is visible or the run was cancelled.
    LineSegmentSet* computeIntersectionEdges() const;

private:
    struct Data;
    std::unique_ptr<Data> mData;
};

} // namespace ctr
