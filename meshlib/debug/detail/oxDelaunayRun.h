#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace ox {
class oxVertexBuffer;
}

namespace ox::detail {

// What a tetrahedralisation ended with, for the checks that the library
// itself does not keep: the point array (the eight cube corners, then the
// normalised and jittered inputs, three floats each) and the tetrahedra in
// pool order.
struct DelaunayRun {
    std::vector<float> points;
    std::vector<std::array<int32_t, 4>> tetrahedra;
    std::vector<std::string> dumps;
};

void computeDelaunayTetrahedralization(const oxVertexBuffer& vertices, const std::string& dumpFolder, uint32_t maxDumps,
                                       DelaunayRun* run);

} // namespace ox::detail
