// Locale-independent number formatting, rounding, fractions and version comparison.
#include "system/oxStringUtils.h"

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace ox {

namespace {

// Falls back to the classic locale while msCplusLocale is null, so the formatters below need no
// set-up of their own. The classic locale writes a decimal point and does not group digits.
const std::locale& formattingLocale()
{
    return oxStringUtils::msCplusLocale ? *oxStringUtils::msCplusLocale : std::locale::classic();
}

// The stream stays in its default notation, so precision counts significant digits, not decimals:
// 1234.5 at precision 3 gives "1.23e+03", and 0.5 at precision 6 gives "0.5" without trailing
// zeros.
template <class Float>
std::string formatFloat(Float value, int precision)
{
    std::ostringstream stream;
    // A new stream takes the global C++ locale, which may group digits or write a decimal comma;
    // the imbue has to come before the value is written.
    stream.imbue(formattingLocale());
    stream.precision(precision);
    stream << value;
    return stream.str();
}

// Zero padding goes between the sign and the digits: -5 at width 3 is "-05".
std::string padded(bool negative, uint64_t magnitude, unsigned int minWidth)
{
    std::ostringstream stream;
    stream.imbue(formattingLocale());
    stream << magnitude;
    std::string digits = stream.str();
    const size_t signWidth = negative ? 1 : 0;
    // The sign counts towards minWidth, and the test also keeps the unsigned subtraction from
    // wrapping. A number longer than minWidth is printed whole.
    if (minWidth > digits.size() + signWidth)
        digits.insert(0, minWidth - digits.size() - signWidth, '0');
    return negative ? "-" + digits : digits;
}

// Subtracting in unsigned arithmetic covers INT64_MIN as well: 0 - 2^63 modulo 2^64 is 2^63,
// whereas negating the signed value would overflow.
uint64_t magnitudeOf(int64_t value)
{
    return value < 0 ? uint64_t(0) - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
}

using uint128 = unsigned __int128;

// Neither streams nor printf can print a 128-bit integer. The digits come out lowest first and go
// in at the front: 120 builds "0", "20", "120". Zero needs its own case because the loop would
// leave the text empty.
std::string toDecimal(uint128 value)
{
    if (value == 0)
        return "0";
    std::string digits;
    while (value != 0) {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(value % 10)));
        value /= 10;
    }
    return digits;
}

// Rounds to the nearest integer, halves away from zero, and prints it whole.
// With the plus shown, the sign follows the value itself: -0.3 gives "-0".
std::string roundToInteger(double value, bool showPlus)
{
    const double rounded = std::round(value);
    // Without the plus the sign follows the rounded value: -0.3 becomes -0.0, which is not below
    // zero, and prints "0", while -0.5 becomes -1 and prints "-1".
    const bool negative = showPlus ? value < 0.0 : rounded < 0.0;
    // The largest double has 309 digits before the point, so 400 bytes hold any finite value.
    char buffer[400];
    std::snprintf(buffer, sizeof(buffer), "%.0f", std::fabs(rounded));
    std::string sign = negative ? "-" : (showPlus ? "+" : "");
    return sign + buffer;
}

// Expresses 1/denominator as step / 10^shift, so that rounding can work on whole decimal digits: 8
// gives step 125 and shift 3, that is 0.125. On false the outputs are left untouched.
bool stepForDenominator(uint8_t denominator, uint64_t& step, int& shift)
{
    switch (denominator) {
    case 1:
        step = 1;
        shift = 0;
        return true;
    case 2:
        step = 5;
        shift = 1;
        return true;
    case 4:
        step = 25;
        shift = 2;
        return true;
    case 5:
        step = 2;
        shift = 1;
        return true;
    case 8:
        step = 125;
        shift = 3;
        return true;
    case 16:
        step = 625;
        shift = 4;
        return true;
    default: return false;
    }
}

// One version component: a whole C-locale integer in base 0 notation within 32 bits.
bool parseVersionComponent(const std::string& piece, uint32_t& component)
{
    // An empty piece counts as component 0, not as an error.
    if (piece.empty()) {
        component = 0;
        return true;
    }
    const char* begin = piece.c_str();
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an old error would
    // otherwise reject a valid component.
    errno = 0;
    // Base 0 follows the prefix: "10" is 10, "010" is octal 8 and "0x10" is 16.
    long long value = oxStringUtils::msCLocale && oxStringUtils::msCLocale->handle
                          ? strtoll_l(begin, &end, 0, oxStringUtils::msCLocale->handle)
                          : std::strtoll(begin, &end, 0);
    // The whole piece must be consumed, so "3b" fails. Parsing into 64 bits leaves room to detect
    // values above 32 bits instead of wrapping them.
    if (errno != 0 || end == begin || *end != '\0' || value < 0 || value > 4294967295LL)
        return false;
    component = static_cast<uint32_t>(value);
    return true;
}

// Stops at the first bad piece; components may then already hold the earlier ones, so the result
// is usable only on true.
bool parseVersion(const std::string& text, std::vector<uint32_t>& components)
{
    std::string copy = text;
    oxStringUtils::trim(copy);
    for (const std::string& piece : oxStringUtils::Split(copy, '.', false)) {
        uint32_t component = 0;
        if (!parseVersionComponent(piece, component))
            return false;
        components.push_back(component);
    }
    return !components.empty();
}

} // namespace

std::string oxStringUtils::fromFloat(float value, int precision)
{
    return formatFloat(value, precision);
}

std::string oxStringUtils::fromFloat(double value, int precision)
{
    return formatFloat(value, precision);
}

std::string oxStringUtils::fromInt(int value, unsigned int minWidth)
{
    return padded(value < 0, magnitudeOf(value), minWidth);
}

std::string oxStringUtils::fromUInt(unsigned int value, unsigned int minWidth)
{
    return padded(false, value, minWidth);
}

std::string oxStringUtils::fromInt64(int64_t value, unsigned int minWidth)
{
    return padded(value < 0, magnitudeOf(value), minWidth);
}

std::string oxStringUtils::fromUInt64(uint64_t value, unsigned int minWidth)
{
    return padded(false, value, minWidth);
}

// Rounds to a multiple of 1 / (denominator * 10^decimals): denominator 4 with decimals 1 moves in
// steps of 0.025. The magnitude is split into integer and fraction, the fraction is rounded as a
// scaled integer with halves going up, and the sign is added last, so halves go away from zero.
std::string oxStringUtils::roundNumber(double value, uint8_t denominator, int8_t decimals, bool showPlus,
                                       uint8_t maxDecimals)
{
    if (std::isnan(value))
        return "nan";
    // Only infinity exceeds DBL_MAX. Both infinities return here, before any conversion to an
    // integer, and showPlus does not affect their text.
    if (value > DBL_MAX)
        return "inf";
    if (value < -DBL_MAX)
        return "-inf";

    uint64_t step = 1;
    int shift = 0;
    if (denominator > 16 || decimals < 0 || decimals > 16)
        return roundToInteger(value, showPlus);
    if (!stepForDenominator(denominator, step, shift)) {
        // A denominator without a step of its own rounds like a denominator of 1.
        step = 1;
        shift = 0;
    }
    const int exponent = shift + decimals; // at most 20: 128-bit arithmetic holds 10^20
    if (exponent == 0)
        return roundToInteger(value, showPlus);

    uint128 scale = 1;
    for (int i = 0; i < exponent; ++i)
        scale *= 10;

    const double magnitude = std::fabs(value);
    const double integral = std::floor(magnitude);
    const double fraction = magnitude - integral;
    std::string integerText;
    uint128 integerPart = 0;
    const bool hugeInteger = integral >= 18446744073709551616.0; // 2^64 and beyond have no fraction
    if (hugeInteger) {
        char buffer[400];
        std::snprintf(buffer, sizeof(buffer), "%.0f", integral);
        integerText = buffer;
    } else {
        integerPart = static_cast<uint128>(integral);
    }

    // Worked example: 2.375 with denominator 4 and decimals 0 has step 25 and scale 100, so s is
    // 37.5, whole 37, rest 0.5, low 25 and high 50. Both distances are 12.5, the tie goes to high,
    // and the result is "2.50".
    const double s = fraction * static_cast<double>(scale);
    const uint128 whole = static_cast<uint128>(std::floor(s));
    const double rest = s - std::floor(s);
    const uint128 low = whole - whole % step;
    const uint128 high = low + step;
    // Distances from the small integer offsets, so that large scales lose no precision.
    const double toHigh = static_cast<double>(high - whole) - rest;
    const double toLow = static_cast<double>(whole - low) + rest;
    uint128 fractionDigits = low;
    if (toHigh <= toLow) {
        // Rounding up can fill the fraction and carry: 1.96 with denominator 1 and decimals 1 has
        // high 10 at scale 10, which gives integer part 2 and digits 0, "2.0".
        if (high >= scale) {
            ++integerPart;
            fractionDigits = high - scale;
        } else {
            fractionDigits = high;
        }
    }
    if (!hugeInteger)
        integerText = toDecimal(integerPart);

    std::string sign;
    if (value < 0.0) {
        // A negative value that rounds to zero loses its minus unless the plus is shown: -0.04 at
        // one decimal gives "0.0", or "-0.0" with showPlus.
        if (hugeInteger || integerPart != 0 || fractionDigits != 0 || showPlus)
            sign = "-";
    } else if (showPlus) {
        sign = "+";
    }

    if (std::min<int>(exponent, maxDecimals) < 1)
        return sign + integerText;
    std::string digits = toDecimal(fractionDigits);
    // The fraction is held as an integer, so its leading zeros must be restored: 5 at exponent 2
    // stands for "05".
    if (digits.size() < static_cast<size_t>(exponent))
        digits.insert(0, exponent - digits.size(), '0');
    return sign + integerText + "." + digits;
}

// Expands the value as a continued fraction, whose convergents p1/q1 come ever closer with growing
// denominators, and stops before maxDenominator is exceeded. A last intermediate fraction then
// uses up the remaining room if that is nearer.
void oxStringUtils::computeFractionnalRepresentation(double value, int64_t& numerator, int64_t& denominator,
                                                     int64_t maxDenominator)
{
    // A bound of at least 1 lets the first pass of the loop through, which makes q1 equal 1 and
    // the later division by q1 valid.
    if (maxDenominator < 1)
        maxDenominator = 1;
    // Values beyond 64-bit integers (and NaN) have no useful fraction: give the nearest integer.
    if (!(std::fabs(value) < 9.0e18)) {
        numerator = std::isnan(value) ? 0 : (value > 0 ? INT64_MAX : -INT64_MAX);
        denominator = 1;
        return;
    }

    // The expansion runs on the magnitude: on a negative value the terms would
    // turn negative and the denominator bound would stop holding.
    const bool negative = value < 0.0;
    value = std::fabs(value);

    using int128 = __int128;
    int128 p1 = 1, q1 = 0, p0 = 0, q0 = 1;
    double x = value;
    int64_t a = static_cast<int64_t>(x);
    // The 128-bit operands keep q1 * a from overflowing before it is compared with the bound.
    while (q1 * a + q0 <= maxDenominator) {
        const int128 p2 = p1 * a + p0;
        const int128 q2 = q1 * a + q0;
        p0 = p1;
        q0 = q1;
        p1 = p2;
        q1 = q2;
        // An exact term ends the expansion; going on would divide by zero in the next step.
        if (x == static_cast<double>(a))
            break;
        x = 1.0 / (x - static_cast<double>(a));
        // A huge next term means the remainder is tiny, often just rounding noise: 0.75 reaches
        // 3/4 and should not be expanded further.
        if (x > 2147483647.0)
            break;
        a = static_cast<int64_t>(x);
    }

    // Largest multiple of the last convergent that stays within the bound. For pi and a bound of
    // 100 the loop ends at 22/7 after 3/1; k is (100 - 1) / 7 = 14, which gives 311/99, nearer
    // than 22/7.
    const int128 k = (maxDenominator - q0) / q1;
    const int128 p2 = p1 * k + p0;
    const int128 q2 = q1 * k + q0;
    const double first = static_cast<double>(p1) / static_cast<double>(q1);
    const double second = static_cast<double>(p2) / static_cast<double>(q2);
    if (q2 != 0 && std::fabs(second - value) < std::fabs(first - value)) {
        numerator = static_cast<int64_t>(p2);
        denominator = static_cast<int64_t>(q2);
    } else {
        numerator = static_cast<int64_t>(p1);
        denominator = static_cast<int64_t>(q1);
    }
    if (negative)
        numerator = -numerator;
}

// The result describes first relative to second. The number of components in second, capped by
// maxComponents, sets the depth: "1.2.3" against "1.2" is SAME_VERSION, while "1.2" against
// "1.2.1" is OLDER_VERSION.
oxStringUtils::SoftwareVersionComparisonResult
oxStringUtils::compareSoftwareVersion(const std::string& first, const std::string& second, unsigned int maxComponents)
{
    std::vector<uint32_t> a, b;
    if (!parseVersion(first, a) || !parseVersion(second, b))
        return INVALID_VERSION;
    if (b.size() > maxComponents)
        b.resize(maxComponents);
    // Cuts surplus components of first and fills missing ones with 0, so both lists can be indexed
    // alike.
    a.resize(b.size(), 0);
    for (size_t i = 0; i < b.size(); ++i) {
        if (a[i] < b[i])
            return OLDER_VERSION;
        if (a[i] > b[i])
            return NEWER_VERSION;
    }
    // With maxComponents 0 nothing is left to compare, which counts as invalid rather than equal.
    return b.empty() ? INVALID_VERSION : SAME_VERSION;
}

} // namespace ox
