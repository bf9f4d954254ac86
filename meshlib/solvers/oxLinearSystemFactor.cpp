/*
 * Prepares the Cholesky factors of one symmetric system. The constructor records the diagonal;
 * factorizeReduced builds a reduced copy, has choleskyFactorize order and factor it, and stores R,
 * its transpose and the ordering together.
 */
#include "meshlib/solvers/oxLinearSystemFactor.h"

#include "meshlib/solvers/oxMatrixStatic.h"

namespace ox {

oxLinearSystemFactor::oxLinearSystemFactor(unsigned n, const CSR& a)
    : mPermutation(size_t(2) * n, 0u), mDiagonal(n, 0.0f)
{
    for (unsigned i = 0; i < n && i < a.mRowVectors.size(); ++i)
        for (const auto& e : a.mRowVectors[i])
            if (e.index == i) {
                mDiagonal[i] = e.value;
                break;
            }
}

bool oxLinearSystemFactor::factorizeReduced(const CSR& a, const std::vector<bool>& fixed,
                                            oxProgressNotifierInterface* notifier)
{
    const unsigned n = a.mNbRows;
    CSR b(n, n);
    for (unsigned i = 0; i < n; ++i) {
        auto& row = b.mRowVectors[i];
        if (fixed[i]) {
            // A fixed row keeps a pivot of exactly 1, so it passes the pivot limit and couples to
            // no other row.
            row.push_back({i, 1.0f});
            continue;
        }
        for (const auto& e : a.mRowVectors[i])
            if (!fixed[e.index])
                row.push_back(e);
    }
    oxMatrixInterface<oxMatrixVectors<float>::tSparseVectorList> r;
    std::vector<unsigned> permutation;
    // The ordering permutes b in place, so a stays as given. Results go to locals until success,
    // which leaves the members alone on failure.
    if (!b.choleskyFactorize(r, &permutation, notifier))
        return false;
    oxMatrixInterface<oxMatrixVectors<float>::tSparseVectorList> rT;
    r.transposeInto(rT);
    mUpper = std::make_unique<CSR>(oxMatrixStatic::ToCSR<float>(r));
    mLower = std::make_unique<CSR>(oxMatrixStatic::ToCSR<float>(rT));
    mPermutation = std::move(permutation);
    return true;
}

} // namespace ox
