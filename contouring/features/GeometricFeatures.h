#pragma once

#include "contouring/oxContouringApi.h"
#include "contouring/lines/LineSegmentSet.h"

#include "scenegraph/core/oxPointer.h"

namespace ctr {

// The lines of one view of a cluster; any member may be null. Crease and
// silhouette sets carry clip data and hidden intervals, the intersection set
// holds visible pieces only.
struct OX_CONTOURING_API GeometricFeatures {
    ox::oxPointer<LineSegmentSet> creaseEdges;
    ox::oxPointer<LineSegmentSet> silhouetteEdges;
    ox::oxPointer<LineSegmentSet> intersectionEdges;
};

} // namespace ctr
