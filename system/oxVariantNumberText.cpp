#include "system/oxVariantNumberText.h"

#include "system/oxStringUtils.h"

#include <charconv>
#include <clocale>
#include <cstdlib>
#include <locale>
#include <sstream>

#include <locale.h>

namespace ox::variantText {

namespace {

// The shared "C" locale of the string utilities; values read before the
// system library starts (or after it stops) use a private one instead.
locale_t cLocale()
{
    if (oxStringUtils::msCLocale && oxStringUtils::msCLocale->handle)
        return oxStringUtils::msCLocale->handle;
    // glibc hands out its built-in static object for "C": nothing to free.
    static const locale_t fallback = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return fallback;
}

const std::locale& classicLocale()
{
    return oxStringUtils::msCplusLocale ? *oxStringUtils::msCplusLocale : std::locale::classic();
}

} // namespace

bool parseInteger(const std::string& text, int64_t& value)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    const long long parsed = strtoll_l(begin, &end, 0, cLocale());
    // An embedded NUL stops the parse early and so fails the whole-text test.
    if (end != begin + text.size())
        return false;
    value = static_cast<int64_t>(parsed);
    return true;
}

bool parseReal(const std::string& text, double& value)
{
    if (text.empty()) {
        value = 0.0;
        return true;
    }
    const char* begin = text.c_str();
    char* end = nullptr;
    const double parsed = strtod_l(begin, &end, cLocale());
    if (end != begin + text.size())
        return false;
    value = parsed;
    return true;
}

std::string formatInteger(int64_t value)
{
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    return std::string(buffer, result.ptr);
}

std::string formatReal(double value)
{
    std::ostringstream stream;
    stream.imbue(classicLocale());
    stream << value;
    return stream.str();
}

std::string formatRealRoundTrip(double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    return std::string(buffer, result.ptr);
}

} // namespace ox::variantText
