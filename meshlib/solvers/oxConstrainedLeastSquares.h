#pragma once

#include "meshlib/oxMeshLibApi.h"
#include "meshlib/solvers/oxConstrainedSystem.h"
#include "meshlib/solvers/oxMatrixStatic.h"

#include <vector>

namespace ox {

// The quad parameterization's solver: the greedy constrained least squares
// of oxConstrainedSystem over n unknowns, filled from the matrices the
// parameterization assembles rather than field by field.
class OX_MESHLIB_API oxConstrainedLeastSquares : public oxConstrainedSystem {
public:
    // n unknowns at 0; no system, no constraint.
    explicit oxConstrainedLeastSquares(unsigned n);

    // The energy: A in compressed rows, b copied.
    void setSystem(const oxMatrixStatic::Map<float>& a, const std::vector<float>& b);
    // The equality constraints M x = c: M's rows (and its row and column
    // counts) taken over, c copied.
    void setConstraints(oxMatrixStatic::List<float>&& m, const std::vector<float>& c);
};

} // namespace ox
