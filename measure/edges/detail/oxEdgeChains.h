#pragma once

#include "platform/wm4/Wm4Vector3.h"

#include <cstdint>
#include <vector>

namespace ox::detail {

// Running sums over the segments of a chain (zero-length segments add
// nothing): S = sum d d^T of the unit directions, b = sum a d and c = sum a^2
// of the bisector offsets a = d . midpoint, and the count.
struct oxChainSums {
    double S[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    double b[3] = {0, 0, 0};
    double c = 0.0;
    double n = 0.0;

    void add(const Wm4::Vector3<float>& start, const Wm4::Vector3<float>& end);
    // The mean squared sine of the segments' angle to their principal
    // direction stays below sin^2(0.1 degree).
    bool isStraight() const;
    // Planar, and the centre fitted in the plane through p0 leaves a
    // root-mean-square bisector residual below 1% of the radius. Gives the
    // centre and the plane normal.
    bool fitCircle(const Wm4::Vector3<float>& p0, Wm4::Vector3<double>& centre, Wm4::Vector3<double>& normal) const;
};

// The segments of a polyline set classified into chains: line features
// first (in order of discovery), then arc features (in reverse order of
// discovery), then the leftover segments.
struct oxEdgeChains {
    // Segment pairs of vertex indices in their new order.
    std::vector<std::uint32_t> indices;
    // nLines + nArcs + 1 entries: feature i covers segments offsets[i] to offsets[i + 1] - 1.
    std::vector<std::uint32_t> offsets;
    std::uint32_t lines = 0;
    std::uint32_t arcs = 0;
};

// segments: pairs of indices into positions; straight: one flag per segment
// (may be empty: none set). False when cancelled.
bool classifyEdgeChains(const std::vector<Wm4::Vector3<float>>& positions, const std::vector<std::uint32_t>& segments,
                        const std::vector<bool>& straight, const bool* cancel, oxEdgeChains& out);

} // namespace ox::detail
