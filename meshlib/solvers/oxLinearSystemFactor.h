#pragma once

#include "meshlib/oxMeshLibApi.h"
#include "meshlib/solvers/oxMatrixInterface.h"

#include <memory>
#include <vector>

namespace ox {

class oxProgressNotifierInterface;

// The factors of one reduced system: R and R^T of the reordered matrix.
class OX_MESHLIB_API oxLinearSystemFactor {
public:
    using CSR = oxMatrixInterface<oxMatrixVectors<float>::tSparseVectorCSR>;

    // mDiagonal[i] = the diagonal entry of row i (0 when missing).
    oxLinearSystemFactor(unsigned n, const CSR& a);

    // Fixed rows become the identity and fixed columns are dropped; false
    // (the previous factors kept) when the factorisation fails.
    bool factorizeReduced(const CSR& a, const std::vector<bool>& fixed, oxProgressNotifierInterface* notifier);

    std::unique_ptr<CSR> mUpper;
    std::unique_ptr<CSR> mLower;
    std::vector<unsigned> mPermutation;
    std::vector<float> mDiagonal;
};

} // namespace ox
