#pragma once

#include "system/oxSystemApi.h"

#include <cstdint>
#include <string>

// Number text of the variant conversions, independent of the user's locale.
namespace ox::variantText {

// Like strtoll with base 0 ("0x" hex, leading "0" octal, saturating); the whole
// text must be consumed. An empty text reads as 0.
[[nodiscard]] OX_SYSTEM_API bool parseInteger(const std::string& text, int64_t& value);
// Like strtod in the "C" locale; the whole text must be consumed. An empty text reads as 0.
[[nodiscard]] OX_SYSTEM_API bool parseReal(const std::string& text, double& value);

// Decimal digits with "-" for negatives.
OX_SYSTEM_API std::string formatInteger(int64_t value);
// A default output stream's form: six significant digits, fixed or exponent.
OX_SYSTEM_API std::string formatReal(double value);
// The shortest text that reads back to the same double.
OX_SYSTEM_API std::string formatRealRoundTrip(double value);

} // namespace ox::variantText
