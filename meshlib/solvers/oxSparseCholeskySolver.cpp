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
    : mL(n, n), mU(n, n), mD(n, T(0)), mPivotTolerance(T(1e-4))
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

    // Column j of L is row j of U, already in increasing order.
    CSR upper(n, n);
    CSR lower(n, n);
    std::vector<uint32_t> rowCount(n, 1);
    for (size_t q = 0; q < lStart[n]; ++q)
        ++rowCount[lRow[q]];
    for (uint32_t j = 0; j < n; ++j) {
        auto& row = upper.mRowVectors[j];
        row.reserve(lStart[j + 1] - lStart[j] + 1);
        row.push_back({j, T(1)});
        for (size_t q = lStart[j]; q < lStart[j + 1]; ++q)
            row.push_back({lRow[q], lValue[q]});
        lower.mRowVectors[j].reserve(rowCount[j]);
    }
    for (uint32_t j = 0; j < n; ++j) {
        for (size_t q = lStart[j]; q < lStart[j + 1]; ++q)
            lower.mRowVectors[lRow[q]].push_back({j, lValue[q]});
        lower.mRowVectors[j].push_back({j, T(1)});
    }
    mU = std::move(upper);
    mL = std::move(lower);
    mD = std::move(diagonal);
    mPermutation = std::move(permutation);
    mFactorized = true;
    std::cout << "no. non zero = " << (uint64_t(n) + lStart[n]) << " / " << n << "^2" << std::endl;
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
    for (uint32_t i = 0; i < n; ++i) {
        T divisor = T(1);
        T sum = y[i];
        for (const auto& e : mL.mRowVectors[i]) {
            if (e.index == i)
                divisor = e.value;
            else
                sum -= e.value * y[e.index];
        }
        y[i] = sum / divisor;
    }
    for (uint32_t j = n; j-- > 0;) {
        T sum = y[j] / mD[j];
        T divisor = T(1);
        for (const auto& e : mU.mRowVectors[j]) {
            if (e.index == j)
                divisor = e.value;
            else
                sum -= e.value * y[e.index];
        }
        y[j] = sum / divisor;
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
    for (uint32_t i = 0; i < n; ++i) {
        T* yi = values + size_t(i) * kLanes;
        T divisor = T(1);
        for (int l = 0; l < kLanes; ++l)
            sum[l] = yi[l];
        for (const auto& e : mL.mRowVectors[i]) {
            if (e.index == i) {
                divisor = e.value;
                continue;
            }
            const T* yc = values + size_t(e.index) * kLanes;
            for (int l = 0; l < kLanes; ++l)
                sum[l] -= e.value * yc[l];
        }
        for (int l = 0; l < kLanes; ++l)
            yi[l] = sum[l] / divisor;
    }
    for (uint32_t j = n; j-- > 0;) {
        T* yj = values + size_t(j) * kLanes;
        T divisor = T(1);
        for (int l = 0; l < kLanes; ++l)
            sum[l] = yj[l] / mD[j];
        for (const auto& e : mU.mRowVectors[j]) {
            if (e.index == j) {
                divisor = e.value;
                continue;
            }
            const T* yc = values + size_t(e.index) * kLanes;
            for (int l = 0; l < kLanes; ++l)
                sum[l] -= e.value * yc[l];
        }
        for (int l = 0; l < kLanes; ++l)
            yj[l] = sum[l] / divisor;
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
