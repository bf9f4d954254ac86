#pragma once

#include "system/oxSystemApi.h"

#include <cstdint>
#include <string>

namespace ox {

// Numbers for people to read. Texts are UTF-8.
namespace oxMathUtils {

// Picks a metric prefix for value (T, G, M, k, blank, m, or the micro sign
// "µ" in UTF-8) and gives value in that unit, truncated to three decimals.
// Zero and negative values keep their value with a blank unit.
OX_SYSTEM_API void Format3Digit(float value, float& scaledValue, std::string& unit);

// Decimal digits with the locale's thousands separator (taken whole, so a
// multi-byte separator stays intact; "," when the locale has none). The
// separator is chosen on the first call.
OX_SYSTEM_API std::string FormatIntegerSeparator(uint32_t value);

} // namespace oxMathUtils

} // namespace ox
