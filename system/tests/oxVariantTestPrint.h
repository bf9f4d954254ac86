#pragma once

#include "system/oxVariant.h"

#include <ostream>

namespace ox {

// Readable values in GoogleTest failure messages.
inline void PrintTo(const oxVariant& value, std::ostream* os)
{
    *os << value.getTypeAsString() << "(" << value.toString() << ")";
}

inline void PrintTo(const oxVariant::oxVariantMapImpl& map, std::ostream* os)
{
    *os << "{" << map.toString() << "}";
}

inline void PrintTo(const oxVariant::oxVariantListImpl& list, std::ostream* os)
{
    *os << "[" << list.toString(", ") << "]";
}

} // namespace ox
