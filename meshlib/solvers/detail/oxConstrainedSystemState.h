#pragma once

#include "meshlib/solvers/oxMatrixInterface.h"
#include "meshlib/solvers/oxSparseCholeskySolver.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace ox {

// The factors of one constrained solve, from initialize to the next.
class oxConstrainedSystemState {
public:
    using Full = oxMatrixInterface<oxMatrixVectors<float>::tFullVector>;
    using List = oxMatrixInterface<oxMatrixVectors<float>::tSparseVectorList>;

    explicit oxConstrainedSystemState(unsigned n) : mCholeskyA(n), mNbUnknowns(n) {}

    oxSparseCholeskySolver<float> mCholeskyA;
    // R with S = R^T R; rows may be shorter than m (missing entries are 0).
    std::unique_ptr<Full> mSchurFactor;
    std::unique_ptr<Full> mSchurFactorT;
    // L^T and L of the Gram matrix M M^T = L L^T.
    std::unique_ptr<List> mGramFactorT;
    std::unique_ptr<List> mGramFactor;
    List mConstraints;
    std::vector<float> mValues;
    std::vector<float> mReducedRhs;
    uint32_t mNbUnknowns = 0;
    uint32_t mNbConstraints = 0;
    // Constraints addConstraint appended since initialize.
    uint32_t mAdded = 0;
};

} // namespace ox
