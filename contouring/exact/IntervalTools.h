#pragma once

#include "contouring/oxContouringApi.h"
#include "contouring/exact/BakedVertex.h"

#include <vector>

namespace ctr {

// Lists of hidden parts of an edge. Lists handed between operations are
// sorted by start and pairwise disjoint.
class OX_CONTOURING_API IntervalTools {
public:
    static RationalInterval MakeInterval(const Rational& start, const Rational& end);
    // [1 - e, 1 - s]: the interval seen from the other end of the edge.
    static RationalInterval BuildSymmetricInterval(const RationalInterval& interval);
    static void ReverseIntervals(std::vector<RationalInterval>& intervals);
    // The complement of a sorted, fused list within [0, 1]. fresh replaces
    // out's storage by an exactly sized array instead of resizing it.
    static void BuildOppositeIntervals(const std::vector<RationalInterval>& in, std::vector<RationalInterval>& out,
                                       bool fresh);
    // The overlaps of positive length of two sorted, fused lists.
    static void ComputeIntervalsIntersection(const std::vector<RationalInterval>& a,
                                             const std::vector<RationalInterval>& b,
                                             std::vector<RationalInterval>& out);
    // Sorts by start and merges overlapping and touching intervals.
    static void FuseOverlappingIntervals(std::vector<RationalInterval>& intervals);
};

} // namespace ctr
