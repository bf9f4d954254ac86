/*
 * Transposes, reorders and factors matrices stored as one container per row. The sparse
 * factorisation can ask computeMinimumDegreeOrdering for an order and apply it with
 * permuteSymmetric, then eliminates on list rows that hold the upper triangle. Both factorisations
 * work in two passes: the first leaves the pivots on the diagonal with a unit upper factor beside
 * them, the second scales each row by the square root of its pivot to give R. The sparse pass
 * relies on sorted rows, since it looks for the diagonal at the front.
 */
#include "meshlib/solvers/oxMatrixInterface.h"

#include "meshlib/solvers/detail/oxSparseRows.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>

namespace ox {

template <class Row>
void oxMatrixInterface<Row>::transposeInto(oxMatrixInterface& destination) const
{
    // destination must be another matrix, because its rows are cleared before the source is read.
    // Clearing also drops old entries that a bare resize would keep.
    destination.mRowVectors.clear();
    destination.mNbRows = mNbCols;
    destination.mNbCols = mNbRows;
    destination.mRowVectors.resize(mNbCols);
    if constexpr (std::is_same_v<Row, std::vector<oxIndexedRowElement<tValue>>>) {
        // Sized once, so that no destination row reallocates while filled.
        std::vector<uint32_t> counts(mNbCols, 0);
        for (const Row& row : mRowVectors)
            for (const auto& e : row)
                ++counts[e.index];
        for (uint32_t j = 0; j < mNbCols; ++j)
            destination.mRowVectors[j].reserve(counts[j]);
    }
    // Rows are visited with i rising, so each destination row receives its columns in rising
    // order; entry (2, 5) is appended to row 5 with index 2.
    for (uint32_t i = 0; i < mRowVectors.size(); ++i)
        for (const auto& e : mRowVectors[i])
            destination.mRowVectors[e.index].push_back({i, e.value});
}

template <class Row>
void oxMatrixInterface<Row>::permuteSymmetric(const unsigned* permutation)
{
    const uint32_t n = uint32_t(mRowVectors.size());
    // The second half maps old to new. With the order {2, 0, 1} the inverse is {1, 2, 0}, and
    // entry (0, 2) moves to row 1, column 0.
    const unsigned* inverse = permutation + n;
    size_t longest = 0;
    for (const Row& row : mRowVectors)
        longest = std::max(longest, size_t(row.size()));
    detail::oxRowRadixSorter<tValue> sorter(longest);
    std::vector<Row> result(n);
    for (uint32_t i = 0; i < n; ++i) {
        Row& row = mRowVectors[i];
        for (auto& e : row)
            e.index = inverse[e.index];
        // Renaming the columns breaks their order, so the row is sorted again before it moves to
        // its new place.
        sorter.sort(row);
        result[inverse[i]] = std::move(row);
    }
    mRowVectors = std::move(result);
}

template <class Row>
bool oxMatrixInterface<Row>::isSymmetric() const
{
    oxMatrixInterface transposed;
    transposeInto(transposed);
    if (transposed.mRowVectors.size() != mRowVectors.size())
        return false;
    for (uint32_t i = 0; i < mRowVectors.size(); ++i) {
        const Row& a = mRowVectors[i];
        const Row& t = transposed.mRowVectors[i];
        const size_t common = std::min(a.size(), t.size());
        // The tolerance follows the mean of the two diagonal entries, so a diagonal of 200 gives
        // 0.02. base stays 1 when the diagonal is not at the same position in both rows.
        tValue base = 1;
        for (size_t k = 0; k < common; ++k)
            if (a[k].index == i && t[k].index == i)
                base = (a[k].value + t[k].value) / 2;
        const tValue tolerance = tValue(1e-4) * base;
        for (size_t k = 0; k < common; ++k) {
            // This test comes before the index test, so negligible entries in different columns do
            // not count as a mismatch.
            if (std::abs(a[k].value) < tolerance && std::abs(t[k].value) < tolerance)
                continue;
            if (a[k].index != t[k].index || std::abs(a[k].value - t[k].value) > tolerance)
                return false;
        }
    }
    return true;
}

template <class Row>
bool oxMatrixInterface<Row>::choleskyInPlace()
{
    const uint32_t n = mNbRows;
    if (n != mNbCols)
        return false;
    if (n == 0)
        return true;
    // Short or absent rows are padded with zeros, so the loops below may index any column under n.
    for (Row& row : mRowVectors)
        row.resize(n, tValue(0));
    mRowVectors.resize(n, Row(n, tValue(0)));
    // Only the upper triangle serves as input. The lower one is cleared here because the
    // elimination never writes to it.
    for (uint32_t i = 1; i < n; ++i)
        std::fill(mRowVectors[i].begin(), mRowVectors[i].begin() + i, tValue(0));
    // For the rows {4, 2} and {2, 5}, d is 4, the first row becomes {4, 0.5}, f is 2 and the
    // second pivot becomes 5 - 2 * 0.5 = 4. The square roots then give {2, 1} and {0, 2}.
    for (uint32_t k = 0; k < n; ++k) {
        Row& rowK = mRowVectors[k];
        const tValue d = rowK[k];
        // A zero pivot would spread infinities through every later row.
        if (!(d > 0) || !std::isfinite(d))
            return false;
        for (uint32_t j = k + 1; j < n; ++j)
            rowK[j] /= d;
        for (uint32_t l = k + 1; l < n; ++l) {
            const tValue f = d * rowK[l];
            if (f == 0)
                continue;
            Row& rowL = mRowVectors[l];
            for (uint32_t m = l; m < n; ++m)
                rowL[m] -= f * rowK[m];
        }
    }
    for (uint32_t k = 0; k < n; ++k) {
        Row& rowK = mRowVectors[k];
        const tValue root = std::sqrt(rowK[k]);
        rowK[k] = root;
        for (uint32_t j = k + 1; j < n; ++j)
            rowK[j] *= root;
    }
    return true;
}

template <class Row>
bool oxMatrixInterface<Row>::choleskyFactorize(
    oxMatrixInterface<typename oxMatrixVectors<tValue>::tSparseVectorList>& r, std::vector<unsigned>* permutation,
    oxProgressNotifierInterface* notifier)
{
    // Both steps happen before a pivot is tested, so a false return still leaves this matrix
    // permuted and the ordering filled in. Without a permutation the rows must already be sorted.
    if (permutation) {
        computeMinimumDegreeOrdering(*permutation, notifier);
        permuteSymmetric(permutation->data());
    }
    const uint32_t n = mNbRows;
    r.mRowVectors.clear();
    r.resize(n, n);
    for (uint32_t i = 0; i < n; ++i)
        for (const auto& e : mRowVectors[i])
            if (e.index >= i)
                r.mRowVectors[i].push_back(e);
    const tValue minimumPivot = tValue(1e-4);
    for (uint32_t j = 0; j < n; ++j) {
        auto& rowJ = r.mRowVectors[j];
        // The pivot is final once its row is reached: rejecting it here stops
        // a zero from dividing through the rows below.
        if (rowJ.empty() || rowJ.front().index != j)
            return false;
        const tValue d = rowJ.front().value;
        // The negated comparison also rejects NaN. The limit is absolute, so scaling the whole
        // matrix can change the outcome.
        if (!(d >= minimumPivot) || !std::isfinite(d))
            return false;
        for (auto it = std::next(rowJ.begin()); it != rowJ.end(); ++it)
            it->value /= d;
        // For an entry u in column l, row j's tail from l onward, times u * d, is taken from row
        // l. Starting at l limits the symmetric update to the upper triangle, and its first term
        // changes the pivot of row l.
        for (auto it = std::next(rowJ.begin()); it != rowJ.end(); ++it)
            detail::subtractScaledTail(r.mRowVectors[it->index], it, rowJ.end(), it->value * d);
    }
    uint64_t nonZeros = 0;
    for (uint32_t k = 0; k < n; ++k) {
        auto& rowK = r.mRowVectors[k];
        // front() is valid here, as the first pass has already returned false on an empty row.
        const tValue root = std::sqrt(rowK.front().value);
        rowK.front().value = root;
        for (auto it = std::next(rowK.begin()); it != rowK.end(); ++it)
            it->value *= root;
        nonZeros += rowK.size();
    }
    std::cout << "no. non zero = " << nonZeros << " / " << n << "^2" << std::endl;
    return true;
}

// The definitions live in this source file, so other sources can link only to the storage and
// operation pairs instantiated here.
template void oxMatrixInterface<oxMatrixVectors<float>::tSparseVectorCSR>::transposeInto(oxMatrixInterface&) const;
template void oxMatrixInterface<oxMatrixVectors<double>::tSparseVectorCSR>::transposeInto(oxMatrixInterface&) const;
template void oxMatrixInterface<oxMatrixVectors<float>::tSparseVectorList>::transposeInto(oxMatrixInterface&) const;
template void oxMatrixInterface<oxMatrixVectors<double>::tSparseVectorList>::transposeInto(oxMatrixInterface&) const;
template void oxMatrixInterface<oxMatrixVectors<float>::tSparseVectorList>::permuteSymmetric(const unsigned*);
template void oxMatrixInterface<oxMatrixVectors<double>::tSparseVectorList>::permuteSymmetric(const unsigned*);
template void oxMatrixInterface<oxMatrixVectors<float>::tSparseVectorCSR>::permuteSymmetric(const unsigned*);
template void oxMatrixInterface<oxMatrixVectors<double>::tSparseVectorCSR>::permuteSymmetric(const unsigned*);
template bool oxMatrixInterface<oxMatrixVectors<float>::tSparseVectorCSR>::isSymmetric() const;
template bool oxMatrixInterface<oxMatrixVectors<float>::tFullVector>::choleskyInPlace();
template bool oxMatrixInterface<oxMatrixVectors<double>::tFullVector>::choleskyInPlace();
template bool oxMatrixInterface<oxMatrixVectors<float>::tSparseVectorCSR>::choleskyFactorize(
    oxMatrixInterface<oxMatrixVectors<float>::tSparseVectorList>&, std::vector<unsigned>*,
    oxProgressNotifierInterface*);

} // namespace ox
