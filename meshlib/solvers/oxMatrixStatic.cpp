/*
 * Converts matrices between dense, list, map and per-row vector storage, building a new matrix and
 * leaving the source untouched. Conversions from one sparse form to another share copyRows, which
 * keeps the order of the entries. Dense input is filtered by a threshold into lists first, and
 * both directions between dense and CSR go through the list form.
 */
#include "meshlib/solvers/oxMatrixStatic.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <type_traits>

namespace ox {

template <class T>
oxMatrixStatic::List<T> oxMatrixStatic::ToList(const Full<T>& source, T thresholdFactor)
{
    List<T> result(source.mNbRows, source.mNbCols);
    // Infinity is the neutral start for a minimum. If no diagonal entry exists and the factor is
    // not negative, no entry passes the test below.
    T smallestDiagonal = std::numeric_limits<T>::infinity();
    const uint32_t diagonal = std::min(source.mNbRows, source.mNbCols);
    for (uint32_t i = 0; i < diagonal && i < source.mRowVectors.size(); ++i)
        if (i < source.mRowVectors[i].size())
            smallestDiagonal = std::min(smallestDiagonal, std::abs(source.mRowVectors[i][i]));
    // Diagonals 4, 0.5 and 2 with a factor of 0.01 give 0.005. A zero on the diagonal gives 0, and
    // exact zeros are still dropped because the comparison is strict.
    const T threshold = thresholdFactor * smallestDiagonal;
    for (uint32_t i = 0; i < source.mRowVectors.size() && i < result.mRowVectors.size(); ++i) {
        const auto& row = source.mRowVectors[i];
        for (uint32_t j = 0; j < row.size(); ++j)
            if (std::abs(row[j]) > threshold)
                result.mRowVectors[i].push_back({j, row[j]});
    }
    return result;
}

template <class T>
oxMatrixStatic::CSR<T> oxMatrixStatic::ToCSR(const Full<T>& source, T thresholdFactor)
{
    return ToCSR<T>(ToList<T>(source, thresholdFactor));
}

namespace {

template <class To, class From>
To copyRows(const From& source)
{
    To result(source.mNbRows, source.mNbCols);
    // Follows the rows actually held, whose number can differ from mNbRows, for instance after
    // clearRows.
    result.mRowVectors.resize(source.mRowVectors.size());
    for (size_t i = 0; i < source.mRowVectors.size(); ++i) {
        auto& target = result.mRowVectors[i];
        // Only a vector row has reserve, so the call must not be compiled for list rows.
        if constexpr (std::is_same_v<typename To::tRow, std::vector<typename To::tRow::value_type>>)
            target.reserve(source.mRowVectors[i].size());
        for (const auto& e : source.mRowVectors[i]) {
            // A map yields key and value pairs in rising key order, so the target row comes out
            // sorted by column.
            if constexpr (std::is_same_v<typename From::tRow, std::map<unsigned, typename From::tValue>>)
                target.push_back({e.first, e.second});
            else
                target.push_back(e);
        }
    }
    return result;
}

} // namespace

template <class T>
oxMatrixStatic::CSR<T> oxMatrixStatic::ToCSR(const List<T>& source)
{
    return copyRows<CSR<T>>(source);
}

template <class T>
oxMatrixStatic::CSR<T> oxMatrixStatic::ToCSR(const Map<T>& source)
{
    return copyRows<CSR<T>>(source);
}

template <class T>
oxMatrixStatic::List<T> oxMatrixStatic::ToList(const CSR<T>& source)
{
    return copyRows<List<T>>(source);
}

template <class T>
oxMatrixStatic::List<T> oxMatrixStatic::ToList(const Map<T>& source)
{
    return copyRows<List<T>>(source);
}

template <class T>
oxMatrixStatic::Full<T> oxMatrixStatic::ToFull(const List<T>& source)
{
    Full<T> result(source.mNbRows, source.mNbCols);
    result.mRowVectors.resize(source.mRowVectors.size());
    for (size_t i = 0; i < source.mRowVectors.size(); ++i) {
        auto& row = result.mRowVectors[i];
        // The full width is zeroed first, so columns without an entry read as 0. Entries past the
        // last column are dropped, and of two in the same column the later wins.
        row.assign(source.mNbCols, T(0));
        for (const auto& e : source.mRowVectors[i])
            if (e.index < source.mNbCols)
                row[e.index] = e.value;
    }
    return result;
}

template <class T>
oxMatrixStatic::Full<T> oxMatrixStatic::ToFull(const CSR<T>& source)
{
    return ToFull<T>(ToList<T>(source));
}

// The templates are defined in this source file, so other sources can link only to the value types
// instantiated through this macro.
#define OX_MATRIX_CONVERSIONS(T)                                                                  \
    template OX_MESHLIB_API oxMatrixStatic::CSR<T> oxMatrixStatic::ToCSR<T>(const Full<T>&, T);   \
    template OX_MESHLIB_API oxMatrixStatic::CSR<T> oxMatrixStatic::ToCSR<T>(const List<T>&);      \
    template OX_MESHLIB_API oxMatrixStatic::CSR<T> oxMatrixStatic::ToCSR<T>(const Map<T>&);       \
    template OX_MESHLIB_API oxMatrixStatic::List<T> oxMatrixStatic::ToList<T>(const Full<T>&, T); \
    template OX_MESHLIB_API oxMatrixStatic::List<T> oxMatrixStatic::ToList<T>(const CSR<T>&);     \
    template OX_MESHLIB_API oxMatrixStatic::List<T> oxMatrixStatic::ToList<T>(const Map<T>&);     \
    template OX_MESHLIB_API oxMatrixStatic::Full<T> oxMatrixStatic::ToFull<T>(const List<T>&);    \
    template OX_MESHLIB_API oxMatrixStatic::Full<T> oxMatrixStatic::ToFull<T>(const CSR<T>&);
OX_MATRIX_CONVERSIONS(float)
OX_MATRIX_CONVERSIONS(double)
#undef OX_MATRIX_CONVERSIONS

} // namespace ox
