// Character-set conversions, UTF-8 checks and the natural ("digits as numbers") order.
// The system code page is UTF-8 on Linux, so CHARSET_SYSTEM converts like CHARSET_UTF8.
#include "system/oxStringUtils.h"

#include <cstdio>
#include <iterator>
#include <memory>

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <utf8cpp/utf8.h>

namespace ox {

namespace {

void reportFailure(const char* line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

template <class String>
String untilFirstNul(const String& s)
{
    const size_t nul = s.find(typename String::value_type(0));
    return nul == String::npos ? s : s.substr(0, nul);
}

std::u16string utf8ToUtf16(const std::string& input)
{
    try {
        std::string valid;
        utf8::replace_invalid(input.begin(), input.end(), std::back_inserter(valid));
        std::u16string out;
        utf8::utf8to16(valid.begin(), valid.end(), std::back_inserter(out));
        return out;
    } catch (const std::exception&) {
        reportFailure("oxStringUtils::convertCharset failed ");
        return std::u16string();
    }
}

std::string utf16ToUtf8(const std::u16string& input)
{
    try {
        std::string out;
        utf8::utf16to8(input.begin(), input.end(), std::back_inserter(out));
        return out;
    } catch (const std::exception&) {
        reportFailure("oxStringUtils::toUT8 failed ");
        return std::string();
    }
}

std::u16string asciiToUtf16(const std::string& input)
{
    std::u16string out;
    out.reserve(input.size());
    for (char c : input)
        out += static_cast<char16_t>(static_cast<unsigned char>(c));
    return out;
}

std::string utf16ToAscii(const std::u16string& input)
{
    std::string out;
    out.reserve(input.size());
    for (char16_t c : input) {
        if (c > 255) {
            reportFailure("oxStringUtils::fromAscii failed ");
            return std::string();
        }
        out += static_cast<char>(c);
    }
    return out;
}

// The user's collation locale; a plain C/POSIX setting has no language
// preference, so it gets the root collation rather than ICU's byte-order
// "en_US_POSIX" tailoring, which would separate upper and lower case.
icu::Locale collationLocale()
{
    const icu::Locale& def = icu::Locale::getDefault();
    const char* variant = def.getVariant();
    if (def.getLanguage()[0] == '\0' || (variant && std::string(variant) == "POSIX"))
        return icu::Locale::getRoot();
    return def;
}

// Collators are built once per thread: creation is costly and an instance
// must not be shared between threads that compare at the same time.
icu::Collator* naturalCollator(bool ignoreCase)
{
    struct Cache {
        std::unique_ptr<icu::Collator> collator[2];
        bool failed[2] = {false, false};
    };
    thread_local Cache cache;
    const int index = ignoreCase ? 1 : 0;
    if (!cache.collator[index] && !cache.failed[index]) {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Collator> c(icu::Collator::createInstance(collationLocale(), status));
        if (U_SUCCESS(status) && c) {
            c->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
            c->setStrength(ignoreCase ? icu::Collator::SECONDARY : icu::Collator::TERTIARY);
        }
        if (U_SUCCESS(status) && c)
            cache.collator[index] = std::move(c);
        else
            cache.failed[index] = true;
    }
    return cache.collator[index].get();
}

} // namespace

size_t oxStringUtils::CountUtf8Char(const std::string& s)
{
    if (!utf8::is_valid(s.begin(), s.end()))
        return 0;
    return static_cast<size_t>(utf8::unchecked::distance(s.begin(), s.end()));
}

bool oxStringUtils::IsUtf8String(const std::string& s)
{
    return !s.empty() && utf8::is_valid(s.begin(), s.end());
}

std::string oxStringUtils::UnknownEncodingToUtf8(const std::string& s, char replacement)
{
    if (IsUtf8String(s) || s.empty())
        return s;
    // The system code page is UTF-8 itself: read through it unchanged, an
    // invalid text stays invalid, so go straight to the byte replacement.
    std::string out = s;
    for (char& c : out)
        if (static_cast<unsigned char>(c) >= 0x80)
            c = replacement;
    return out;
}

std::u16string oxStringUtils::convertToUnicode(const std::string& s, oxCharSet charset)
{
    const std::string input = untilFirstNul(s);
    if (input.empty())
        return std::u16string();
    if (charset == CHARSET_ASCII)
        return asciiToUtf16(input);
    return utf8ToUtf16(input);
}

std::string oxStringUtils::convertTo8Bits(const std::u16string& s, oxCharSet charset)
{
    const std::u16string input = untilFirstNul(s);
    if (input.empty())
        return std::string();
    if (charset == CHARSET_ASCII)
        return utf16ToAscii(input);
    return utf16ToUtf8(input);
}

std::string oxStringUtils::convertCharset(const std::string& s, oxCharSet from, oxCharSet to)
{
    return convertTo8Bits(convertToUnicode(s, from), to);
}

int oxStringUtils::CompareUTF16Natural(const char16_t* a, int lengthA, const char16_t* b, int lengthB, bool ignoreCase)
{
    icu::Collator* collator = naturalCollator(ignoreCase);
    if (!collator || lengthA < 0 || lengthB < 0 || (!a && lengthA) || (!b && lengthB))
        return -2;
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult r = collator->compare(a ? a : u"", lengthA, b ? b : u"", lengthB, status);
    if (U_FAILURE(status))
        return -2;
    return r == UCOL_LESS ? -1 : (r == UCOL_GREATER ? 1 : 0);
}

int oxStringUtils::CompareUTF8Natural(const std::string& a, const std::string& b, bool ignoreCase)
{
    const std::u16string wa = convertToUnicode(a, CHARSET_UTF8);
    const std::u16string wb = convertToUnicode(b, CHARSET_UTF8);
    return CompareUTF16Natural(wa.data(), static_cast<int>(wa.size()), wb.data(), static_cast<int>(wb.size()),
                               ignoreCase);
}

} // namespace ox
