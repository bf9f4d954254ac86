#include "system/oxMathUtilsFormat.h"

#include "system/detail/oxIntegerSeparator.h"

#include <utf8cpp/utf8.h>

#include <clocale>
#include <cmath>

namespace ox {

namespace {

float truncated(float value)
{
    return std::floor(value * 1000.0f) / 1000.0f;
}

std::string localeSeparator()
{
    const lconv* conventions = std::localeconv();
    const std::string separator = conventions && conventions->thousands_sep ? conventions->thousands_sep : "";
    // A separator in a legacy 8-bit encoding cannot go into a UTF-8 text.
    if (separator.empty() || !utf8::is_valid(separator.begin(), separator.end()))
        return ",";
    return separator;
}

} // namespace

void oxMathUtils::Format3Digit(float value, float& scaledValue, std::string& unit)
{
    scaledValue = value;
    const double wide = value;
    if (wide > 1e12) {
        unit = "T";
        scaledValue = truncated(value * 1e-12f);
    } else if (value > 1e9f) {
        unit = "G";
        scaledValue = truncated(value * 1e-9f);
    } else if (value > 1e6f) {
        unit = "M";
        scaledValue = truncated(value * 1e-6f);
    } else if (value > 1000.0f) {
        unit = "k";
        scaledValue = truncated(value * 1e-3f);
    } else if (wide > 0.001) {
        unit = " ";
        scaledValue = truncated(value);
    } else if (wide > 1e-6) {
        unit = "m";
        scaledValue = truncated(value * 1e3f);
    } else if (wide > 1e-9) {
        unit = "\xC2\xB5";
        scaledValue = truncated(value * 1e6f);
    } else {
        unit = " ";
    }
}

std::string impl::FormatIntegerWithSeparator(uint32_t value, const std::string& separator)
{
    const std::string digits = std::to_string(value);
    std::string out;
    out.reserve(digits.size() + (digits.size() / 3) * separator.size());
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i != 0 && (digits.size() - i) % 3 == 0)
            out += separator;
        out += digits[i];
    }
    return out;
}

std::string oxMathUtils::FormatIntegerSeparator(uint32_t value)
{
    static const std::string separator = localeSeparator();
    return impl::FormatIntegerWithSeparator(value, separator);
}

} // namespace ox
