#include "meshlib/solvers/oxSparseCholeskySolver.h"

#include "meshlib/solvers/oxMatrixStatic.h"
#include "meshlib/solvers/detail/oxSparseRows.h"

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
    oxMatrixInterface<typename oxMatrixVectors<T>::tSparseVectorList> b(n, n);
    for (uint32_t i = 0; i < n; ++i)
        for (const auto& e : a.mRowVectors[i]) {
            const unsigned j = columnOf(e);
            if (j < n && position(j) >= position(i))
                b.mRowVectors[i].push_back({j, T(valueOf(e))});
        }
    if (!permutation.empty())
        b.permuteSymmetric(permutation.data());

    std::vector<T> diagonal(n);
    uint64_t nonZeros = 0;
    for (uint32_t k = 0; k < n; ++k) {
        auto& row = b.mRowVectors[k];
        if (row.empty() || row.front().index != k)
            return false;
        const T pivot = row.front().value;
        diagonal[k] = pivot;
        ++nonZeros;
        // Every solve divides by the pivot, so a zero or non-finite one fails
        // even in a row of its own.
        if (pivot == T(0) || !std::isfinite(pivot))
            return false;
        if (row.size() > 1) {
            if (!(std::abs(pivot) >= mPivotTolerance))
                return false;
            for (auto it = std::next(row.begin()); it != row.end(); ++it) {
                it->value /= pivot;
                ++nonZeros;
            }
            for (auto it = std::next(row.begin()); it != row.end(); ++it)
                detail::subtractScaledTail(b.mRowVectors[it->index], it, row.end(), it->value * pivot);
        }
        row.front().value = T(1);
    }
    mU = oxMatrixStatic::ToCSR<T>(b);
    mU.transposeInto(mL);
    mD = std::move(diagonal);
    mPermutation = std::move(permutation);
    mFactorized = true;
    std::cout << "no. non zero = " << nonZeros << " / " << n << "^2" << std::endl;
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
