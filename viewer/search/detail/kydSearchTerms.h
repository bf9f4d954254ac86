#pragma once

#include <cstdint>
#include <string>

namespace kyd::detail {

// The readings of a search term that the validators and the value match
// share, so that a term the engine accepts is the term the jobs compare.
// Both ignore the user's locale and need the whole term.

// A 0x or 0 prefix selects base 16 or 8; the value must fit in 32 signed bits.
bool readSearchInteger(const std::string& term, int32_t& value);
// A point is the decimal separator.
bool readSearchReal(const std::string& term, double& value);
// "true", "t", "1", "false", "f" or "0" in any case, blanks around allowed.
bool isBooleanWord(const std::string& term);

} // namespace kyd::detail
