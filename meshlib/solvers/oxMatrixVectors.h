#pragma once

#include "meshlib/oxMeshLibApi.h"

#include <cstdint>
#include <list>
#include <map>
#include <vector>

namespace ox {

// One sparse entry of a row: its column and its value. Marked for export:
// a hidden argument would hide every matrix instance built over it.
template <class T>
struct OX_MESHLIB_API oxIndexedRowElement {
    uint32_t index;
    T value;
};

// The four row storages of the library's matrices. A CSR row owns its own
// array of entries; there is no shared offset array.
template <class T>
struct OX_MESHLIB_API oxMatrixVectors {
    using tIndexedRowElement = oxIndexedRowElement<T>;
    using tFullVector = std::vector<T>;
    using tSparseVectorList = std::list<tIndexedRowElement>;
    using tSparseVectorMap = std::map<unsigned, T>;
    using tSparseVectorCSR = std::vector<tIndexedRowElement>;
};

namespace detail {

// The value type of a row storage.
template <class Row>
struct oxRowValue;
template <class T>
struct oxRowValue<std::vector<T>> {
    using type = T;
};
template <class T>
struct oxRowValue<std::vector<oxIndexedRowElement<T>>> {
    using type = T;
};
template <class T>
struct oxRowValue<std::list<oxIndexedRowElement<T>>> {
    using type = T;
};
template <class T>
struct oxRowValue<std::map<unsigned, T>> {
    using type = T;
};

} // namespace detail

} // namespace ox
