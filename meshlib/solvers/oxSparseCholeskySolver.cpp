#include "meshlib/solvers/oxSparseCholeskySolver.h"

#include "system/oxAssert.h"

#include <cmath>
#include <cstdint>
#include <iostream>

namespace ox {

namespace {

template <class Entry>
unsigned columnOf(const Entry& e)
{
    if constexpr (requires { e.index; })
        return e.index;
    else
        return e.first;
}

template <class Entry>
auto valueOf(const Entry& e)
{
    if constexpr (requires { e.index; })
        return e.value;
    else
        return e.second;
}

} // namespace

template <class T>
oxSparseCholeskySolver<T>::oxSparseCholeskySolver(unsigned n)
    : mColumnStart(size_t(n) + 1, 0), mD(n, T(0)), mPivotTolerance(T(1e-4))
{}

template <class T>
template <class Matrix>
bool oxSparseCholeskySolver<T>::factorize(const Matrix& a)
{
    const uint32_t n = uint32_t(mD.size());
    if (a.mNbRows != n || a.mRowVectors.size() < n)
        return false;
    // Everything is built aside and taken over only on success, so that a
    // failure never pairs old factors with a new diagonal or permutation.
    std::vector<unsigned> permutation;
    if (mReorder)
        a.computeMinimumDegreeOrdering(permutation, nullptr);
    auto position = [&](unsigned v) { return permutation.empty() ? v : permutation[n + v]; };

    // The upper triangle of P A P^T, column by column (column c holds the
    // rows r <= c): row i of A gives its entries j with pos(j) >= pos(i).
    std::vector<size_t> columnStart(size_t(n) + 1, 0);
    for (uint32_t i = 0; i < n; ++i)
        for (const auto& e : a.mRowVectors[i]) {
            const unsigned j = columnOf(e);
            if (j < n && position(j) >= position(i))
                ++columnStart[position(j) + 1];
        }
    for (uint32_t c = 0; c < n; ++c)
        columnStart[c + 1] += columnStart[c];
    std::vector<uint32_t> upperRow(columnStart[n]);
    std::vector<T> upperValue(columnStart[n]);
    {
        std::vector<size_t> next(columnStart.begin(), columnStart.end() - 1);
        for (uint32_t i = 0; i < n; ++i)
            for (const auto& e : a.mRowVectors[i]) {
                const unsigned j = columnOf(e);
                if (j < n && position(j) >= position(i)) {
                    const size_t at = next[position(j)]++;
                    upperRow[at] = position(i);
                    upperValue[at] = T(valueOf(e));
                }
            }
    }

    // Symbolic analysis: the elimination tree and the entry count of every
    // column of L, so that the factor is allocated once.
    constexpr uint32_t kNone = ~uint32_t(0);
    std::vector<uint32_t> parent(n, kNone);
    std::vector<uint32_t> flag(n);
    std::vector<size_t> count(n, 0);
    for (uint32_t k = 0; k < n; ++k) {
        flag[k] = k;
        for (size_t q = columnStart[k]; q < columnStart[k + 1]; ++q)
            for (uint32_t i = upperRow[q]; i < k && flag[i] != k; i = parent[i]) {
                if (parent[i] == kNone)
                    parent[i] = k;
                ++count[i];
                flag[i] = k;
            }
    }
    std::vector<size_t> lStart(size_t(n) + 1, 0);
    for (uint32_t k = 0; k < n; ++k)
        lStart[k + 1] = lStart[k] + count[k];

    // Numeric factorisation, one row of L at a time: row k is the sparse
    // triangular solve of L(0:k,0:k) against column k of the upper triangle,
    // its pattern the reach of that column in the elimination tree.
    std::vector<uint32_t> lRow(lStart[n]);
    std::vector<T> lValue(lStart[n]);
    std::vector<size_t> filled(lStart.begin(), lStart.end() - 1);
    std::vector<T> diagonal(n);
    std::vector<T> y(n, T(0));
    std::vector<uint32_t> pattern(n);
    for (uint32_t k = 0; k < n; ++k) {
        uint32_t top = n;
        flag[k] = k;
        for (size_t q = columnStart[k]; q < columnStart[k + 1]; ++q) {
            uint32_t i = upperRow[q];
            y[i] += upperValue[q];
            uint32_t length = 0;
            for (; flag[i] != k; i = parent[i]) {
                pattern[length++] = i;
                flag[i] = k;
            }
            while (length > 0)
                pattern[--top] = pattern[--length];
        }
        T pivot = y[k];
        y[k] = T(0);
        for (; top < n; ++top) {
            const uint32_t i = pattern[top];
            const T yi = y[i];
            y[i] = T(0);
            const size_t end = filled[i];
            for (size_t q = lStart[i]; q < end; ++q)
                y[lRow[q]] -= lValue[q] * yi;
            const T lki = yi / diagonal[i];
            pivot -= lki * yi;
            lRow[end] = k;
            lValue[end] = lki;
            filled[i] = end + 1;
        }
        // Every solve divides by the pivot, so a zero or non-finite one fails
        // even in a row of its own; the tolerance guards the rows that
        // spread it.
        if (pivot == T(0) || !std::isfinite(pivot))
            return false;
        if (count[k] > 0 && !(std::abs(pivot) >= mPivotTolerance))
            return false;
        diagonal[k] = pivot;
    }

    mColumnStart = std::move(lStart);
    mRowIndex = std::move(lRow);
    mValue = std::move(lValue);
    mD = std::move(diagonal);
    mPermutation = std::move(permutation);
    mFactorized = true;
    std::cout << "no. non zero = " << (uint64_t(n) + mColumnStart[n]) << " / " << n << "^2" << std::endl;
    return true;
}

template <class T>
bool oxSparseCholeskySolver<T>::solve(T* b)
{
    if (!mFactorized)
        return false;
    const uint32_t n = uint32_t(mD.size());
    const bool reordered = !mPermutation.empty();
    T* y = b;
    if (reordered) {
        mScratch.resize(n);
        for (uint32_t i = 0; i < n; ++i)
            mScratch[mPermutation[n + i]] = b[i];
        y = mScratch.data();
    }
    // L y = b column by column, then D U x = y row by row (row j of U is
    // column j of L).
    for (uint32_t j = 0; j < n; ++j) {
        const T yj = y[j];
        if (yj != T(0))
            for (size_t q = mColumnStart[j]; q < mColumnStart[j + 1]; ++q)
                y[mRowIndex[q]] -= mValue[q] * yj;
    }
    for (uint32_t j = n; j-- > 0;) {
        T sum = y[j] / mD[j];
        for (size_t q = mColumnStart[j]; q < mColumnStart[j + 1]; ++q)
            sum -= mValue[q] * y[mRowIndex[q]];
        y[j] = sum;
        if (reordered)
            b[mPermutation[j]] = y[j];
    }
    return true;
}

template <class T>
bool oxSparseCholeskySolver<T>::solveBlock32(T* values)
{
    const bool aligned = (reinterpret_cast<std::uintptr_t>(values) & 15u) == 0;
    OX_ASSERT(aligned);
    if (!aligned || !mFactorized)
        return false;
    constexpr int kLanes = 32;
    const uint32_t n = uint32_t(mD.size());
    T sum[kLanes];
    for (uint32_t j = 0; j < n; ++j) {
        const T* yj = values + size_t(j) * kLanes;
        for (size_t q = mColumnStart[j]; q < mColumnStart[j + 1]; ++q) {
            T* yr = values + size_t(mRowIndex[q]) * kLanes;
            const T l = mValue[q];
            for (int c = 0; c < kLanes; ++c)
                yr[c] -= l * yj[c];
        }
    }
    for (uint32_t j = n; j-- > 0;) {
        T* yj = values + size_t(j) * kLanes;
        for (int c = 0; c < kLanes; ++c)
            sum[c] = yj[c] / mD[j];
        for (size_t q = mColumnStart[j]; q < mColumnStart[j + 1]; ++q) {
            const T* yr = values + size_t(mRowIndex[q]) * kLanes;
            const T l = mValue[q];
            for (int c = 0; c < kLanes; ++c)
                sum[c] -= l * yr[c];
        }
        for (int c = 0; c < kLanes; ++c)
            yj[c] = sum[c];
    }
    return true;
}

template class oxSparseCholeskySolver<float>;
template class oxSparseCholeskySolver<double>;
template OX_MESHLIB_API bool
oxSparseCholeskySolver<float>::factorize(const oxMatrixInterface<oxMatrixVectors<float>::tSparseVectorMap>&);
template OX_MESHLIB_API bool
oxSparseCholeskySolver<double>::factorize(const oxMatrixInterface<oxMatrixVectors<double>::tSparseVectorMap>&);
template OX_MESHLIB_API bool
oxSparseCholeskySolver<float>::factorize(const oxMatrixInterface<oxMatrixVectors<float>::tSparseVectorCSR>&);
template OX_MESHLIB_API bool
oxSparseCholeskySolver<double>::factorize(const oxMatrixInterface<oxMatrixVectors<double>::tSparseVectorCSR>&);

} // namespace ox
