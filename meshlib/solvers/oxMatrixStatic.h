#pragma once

#include "meshlib/oxMeshLibApi.h"
#include "meshlib/solvers/oxMatrixInterface.h"

namespace ox {

// Conversions between the storages; each exists for float and double.
class OX_MESHLIB_API oxMatrixStatic {
public:
    template <class T>
    using Full = oxMatrixInterface<typename oxMatrixVectors<T>::tFullVector>;
    template <class T>
    using List = oxMatrixInterface<typename oxMatrixVectors<T>::tSparseVectorList>;
    template <class T>
    using Map = oxMatrixInterface<typename oxMatrixVectors<T>::tSparseVectorMap>;
    template <class T>
    using CSR = oxMatrixInterface<typename oxMatrixVectors<T>::tSparseVectorCSR>;

    // From a dense matrix, entries of magnitude strictly above
    // thresholdFactor times the smallest diagonal magnitude are kept.
    template <class T>
    static CSR<T> ToCSR(const Full<T>& source, T thresholdFactor);
    template <class T>
    static CSR<T> ToCSR(const List<T>& source);
    template <class T>
    static CSR<T> ToCSR(const Map<T>& source);
    template <class T>
    static List<T> ToList(const Full<T>& source, T thresholdFactor);
    template <class T>
    static List<T> ToList(const CSR<T>& source);
    template <class T>
    static List<T> ToList(const Map<T>& source);
    template <class T>
    static Full<T> ToFull(const List<T>& source);
    template <class T>
    static Full<T> ToFull(const CSR<T>& source);
};

} // namespace ox
