#pragma once

#include "meshlib/oxMeshLibApi.h"
#include "meshlib/solvers/oxMatrixVectors.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace ox {

class oxProgressNotifierInterface;

// A matrix of mNbRows rows kept in one of the row storages of
// oxMatrixVectors. Copies are deep, moves take the rows over. Operations that
// walk two rows in step expect sparse rows in increasing column order; every
// operation here that builds a row keeps that order when its input has it.
// Each operation exists only for the storages its comment names.
template <class Row>
class OX_MESHLIB_API oxMatrixInterface {
public:
    using tRow = Row;
    using tValue = typename detail::oxRowValue<Row>::type;

    oxMatrixInterface() = default;
    // nbRows empty rows (dense rows too: their users size them).
    oxMatrixInterface(unsigned nbRows, unsigned nbCols) : mNbRows(nbRows), mNbCols(nbCols), mRowVectors(nbRows) {}
    oxMatrixInterface(const oxMatrixInterface&) = default;
    oxMatrixInterface& operator=(const oxMatrixInterface&) = default;
    oxMatrixInterface(oxMatrixInterface&& other) noexcept { *this = std::move(other); }
    oxMatrixInterface& operator=(oxMatrixInterface&& other) noexcept
    {
        mNbRows = other.mNbRows;
        mNbCols = other.mNbCols;
        mRowVectors = std::move(other.mRowVectors);
        other.mRowVectors.clear();
        return *this;
    }

    // Shrinking destroys the trailing rows, growing appends empty ones.
    void resize(unsigned nbRows, unsigned nbCols)
    {
        mNbRows = nbRows;
        mNbCols = nbCols;
        mRowVectors.resize(nbRows);
    }
    // Every row destroyed, the counts kept.
    void clearRows() { mRowVectors.clear(); }

    // Sparse storages (CSR, list): the transpose, every destination row in
    // increasing column order whatever the order of the source rows.
    void transposeInto(oxMatrixInterface& destination) const;

    // Sparse storages (CSR, list): the matrix becomes P A P^T. permutation
    // holds 2 n entries, new-to-old then old-to-new; rows come out sorted.
    void permuteSymmetric(const unsigned* permutation);

    // Map and float CSR storages: a fill-reducing elimination order of the
    // (structurally symmetric) pattern, as 2 n entries, perm then inverse.
    // Only the float CSR instance reports progress, when notifier is set.
    void computeMinimumDegreeOrdering(std::vector<unsigned>& permutation, oxProgressNotifierInterface* notifier) const;

    // Float CSR: R (upper triangular, diagonal first in each row) with
    // P A P^T = R^T R. With a permutation the ordering is computed into it and
    // this matrix is replaced by P A P^T. False, without printing, at the
    // first pivot below 1e-4 or not finite (a missing diagonal counts as 0).
    bool choleskyFactorize(oxMatrixInterface<typename oxMatrixVectors<tValue>::tSparseVectorList>& r,
                           std::vector<unsigned>* permutation, oxProgressNotifierInterface* notifier);

    // Float dense: R in place, A = R^T R, strict lower triangle zero. False on
    // a non-square matrix or a pivot that is not positive and finite; the
    // matrix is then partly transformed.
    bool choleskyInPlace();

    // Float CSR: symmetry within 1e-4 of the row's diagonal.
    bool isSymmetric() const;

    uint32_t mNbRows = 0;
    uint32_t mNbCols = 0;
    std::vector<Row> mRowVectors;
};

} // namespace ox
