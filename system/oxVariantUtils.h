#pragma once

#include "system/oxRegExp.h"
#include "system/oxVariant.h"

#include <cstddef>
#include <string>

namespace ox::oxVariantUtils {

// Removes the entries whose path (parent path + key) matches the expression as a
// whole and walks the others, nested maps and lists with their path plus "/".
// Returns the number of removed entries, nested ones included.
std::size_t ErasePathRegExImplRecurse(oxVariant::oxVariantMapImpl& map, oxRegExp& expression,
                                      const std::string& parentPath);
// Walks the maps and lists inside the list with the same parent path; list
// elements themselves are never removed.
std::size_t ErasePathRegExImplRecurse(oxVariant::oxVariantListImpl& list, oxRegExp& expression,
                                      const std::string& parentPath);

} // namespace ox::oxVariantUtils
