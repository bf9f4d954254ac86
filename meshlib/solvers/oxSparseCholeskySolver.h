#pragma once

#include "meshlib/oxMeshLibApi.h"
#include "meshlib/solvers/oxMatrixInterface.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ox {

// A reusable LDL^T factorisation of a sparse symmetric matrix, with a
// fill-reducing reordering (on unless setReordering(false)):
// P A P^T = L D U with L = U^T unit triangular. Not to be copied.
template <class T>
class OX_MESHLIB_API oxSparseCholeskySolver {
public:
    using CSR = oxMatrixInterface<typename oxMatrixVectors<T>::tSparseVectorCSR>;

    explicit oxSparseCholeskySolver(unsigned n);
    oxSparseCholeskySolver(const oxSparseCholeskySolver&) = delete;
    oxSparseCholeskySolver& operator=(const oxSparseCholeskySolver&) = delete;

    void setReordering(bool on) { mReorder = on; }
    void setPivotTolerance(T tolerance) { mPivotTolerance = tolerance; }

    // For a map or CSR matrix of the solver's size (a CSR matrix's rows in
    // increasing column order). False, without printing, on a size mismatch,
    // a pivot below the tolerance in a row with off-diagonal entries, or a
    // pivot that is zero, missing or not finite in any row; the solver then
    // keeps the factors it had (or stays unfactorised). On success prints
    // the factor's fill.
    template <class Matrix>
    bool factorize(const Matrix& a);

    bool isFactorized() const { return mFactorized; }
    unsigned size() const { return unsigned(mD.size()); }
    // perm then inverse of the current factors; empty when they were made
    // without reordering.
    const std::vector<unsigned>& permutation() const { return mPermutation; }

    // A x = b in place; false (b untouched) before a successful factorize.
    bool solve(T* b);

    // 32 right-hand sides at once: 32 consecutive values per unknown, in the
    // factors' numbering (new position k = old unknown perm[k]); the caller
    // scatters and gathers. values must be 16-byte aligned. False (values
    // untouched) when it is not, or before a successful factorize.
    bool solveBlock32(T* values);

private:
    // The strict lower triangle of L column by column (= the rows of U past
    // their unit diagonal), rows increasing within a column: one allocation
    // for the whole factor, read by both triangular solves.
    std::vector<size_t> mColumnStart;
    std::vector<uint32_t> mRowIndex;
    std::vector<T> mValue;
    std::vector<T> mD;
    std::vector<unsigned> mPermutation;
    T mPivotTolerance;
    std::vector<T> mScratch;
    bool mReorder = true;
    bool mFactorized = false;
};

} // namespace ox
