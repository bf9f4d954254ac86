/*
 * Reads search terms as integer or real in the C locale and recognises boolean words; a failed
 * reading leaves the output value untouched.
 */
#include "viewer/search/detail/kydSearchTerms.h"

#include <QtCore/QByteArray>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <limits>
#include <locale.h>

namespace kyd::detail {

namespace {

// Made once and never freed: the readers run on every pool thread.
locale_t cLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

} // namespace

bool readSearchInteger(const std::string& term, int32_t& value)
{
    if (term.empty())
        return false;
    const char* begin = term.c_str();
    char* end = nullptr;
    // strtoll_l sets errno on overflow but does not clear it, so an older error would count as
    // this term's.
    errno = 0;
    // Base 0 reads "0x1F" as 31 and "010" as 8.
    const long long read = strtoll_l(begin, &end, 0, cLocale());
    // "12a" stops after 2 of 3 characters and is refused.
    if (errno != 0 || end != begin + term.size() || end == begin)
        return false;
    // 2147483648 still fits in long long and is refused here.
    if (read < std::numeric_limits<int32_t>::min() || read > std::numeric_limits<int32_t>::max())
        return false;
    value = int32_t(read);
    return true;
}

bool readSearchReal(const std::string& term, double& value)
{
    if (term.empty())
        return false;
    const char* begin = term.c_str();
    char* end = nullptr;
    const double read = strtod_l(begin, &end, cLocale());
    if (end != begin + term.size() || end == begin)
        return false;
    value = read;
    return true;
}

bool isBooleanWord(const std::string& term)
{
    const QByteArray word = QByteArray::fromStdString(term).trimmed().toLower();
    return word == "true" || word == "t" || word == "1" || word == "false" || word == "f" || word == "0";
}

} // namespace kyd::detail
