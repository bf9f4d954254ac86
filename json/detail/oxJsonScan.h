#pragma once

#include "json/detail/oxJsonParser.h"

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

// The one-pass scanner shared by the in-place parser (nodes in zones) and the
// direct reader (variant trees). What a value becomes is up to a builder; the
// grammar, its leniencies and its result codes live here once.
namespace ox::json::detail {

constexpr int kMaxDepth = 32;

// The private parse buffer: zero-terminated, so every read is a plain load.
struct TerminatedText {
    char at(const char* s) const { return *s; }
};

// The caller's text up to `end` (its length or its first zero byte): a read at
// the end gives the zero byte, so both texts end the same way.
struct BoundedText {
    const char* end;
    char at(const char* s) const { return s < end ? *s : '\0'; }
};

inline bool isJsonSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

inline bool isJsonDelimiter(char c)
{
    return isJsonSpace(c) || c == ',' || c == ':' || c == ']' || c == '}' || c == '\0';
}

inline bool isJsonDigit(char c)
{
    return c >= '0' && c <= '9';
}

inline int jsonHexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Scans a number starting at a digit, '.' or '-' and answers its correctly
// rounded value. Integer digits, a fraction and an exponent are all optional
// as long as the text starts like a number ("1." is 1, "-.5" is -0.5, "1e" is 1).
template <class Text>
double scanJsonNumber(const Text& text, const char*& s)
{
    const bool negative = *s == '-';
    if (*s == '-' || *s == '+')
        ++s;
    const char* start = s;
    int integerDigits = 0;
    bool significant = false;
    int leadingFractionZeros = 0;
    char c = text.at(s);
    while (isJsonDigit(c)) {
        significant = significant || c != '0';
        integerDigits += significant ? 1 : 0;
        c = text.at(++s);
    }
    if (c == '.') {
        c = text.at(++s);
        while (isJsonDigit(c)) {
            if (integerDigits == 0 && !significant) {
                if (c == '0')
                    ++leadingFractionZeros;
                else
                    significant = true;
            }
            c = text.at(++s);
        }
    }
    int64_t exponent = 0;
    bool exponentNegative = false;
    if (c == 'e' || c == 'E') {
        c = text.at(++s);
        if (c == '+') {
            c = text.at(++s);
        } else if (c == '-') {
            exponentNegative = true;
            c = text.at(++s);
        }
        // Saturated: an exponent of any length ends the scan and only the direction counts.
        while (isJsonDigit(c)) {
            if (exponent < 1000000000)
                exponent = exponent * 10 + (c - '0');
            c = text.at(++s);
        }
    }
    double value = 0.0;
    const auto parsed = std::from_chars(start, s, value, std::chars_format::general);
    if (parsed.ec == std::errc::result_out_of_range) {
        const int64_t signedExponent = exponentNegative ? -exponent : exponent;
        const int64_t magnitude =
            integerDigits > 0 ? integerDigits + signedExponent : signedExponent - leadingFractionZeros;
        value = significant && magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (parsed.ec != std::errc()) {
        value = 0.0; // "." alone, after a minus sign
    }
    return negative ? -value : value;
}

// Writes c as UTF-8 and answers the byte count (1 to 4).
inline int writeUtf8(char* out, uint32_t c)
{
    if (c < 0x80) {
        out[0] = static_cast<char>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<char>(0xC0 | (c >> 6));
        out[1] = static_cast<char>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (c >> 12));
        out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (c >> 18));
    out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (c & 0x3F));
    return 4;
}

// The four hexadecimal digits of a \u escape at s; -1 at the first one that is
// not hexadecimal, so the end of the text is never read past.
template <class Text>
int32_t readHex4(const Text& text, const char* s)
{
    int32_t c = 0;
    for (int i = 0; i < 4; ++i) {
        const int digit = jsonHexValue(text.at(s + i));
        if (digit < 0)
            return -1;
        c = c * 16 + digit;
    }
    return c;
}

// Decodes the escape after a backslash (s on the character after it) into out
// and answers its byte count; -1 for a bad escape. Every decoded sequence is
// shorter than the escape it replaces, which in-place unescaping relies on.
template <class Text>
int decodeJsonEscape(const Text& text, const char*& s, char* out)
{
    constexpr uint32_t kReplacement = 0xFFFD;
    const char c = text.at(s);
    switch (c) {
    case '"':
    case '/':
    case '\\':
        out[0] = c;
        break;
    case 'b':
        out[0] = '\b';
        break;
    case 'f':
        out[0] = '\f';
        break;
    case 'n':
        out[0] = '\n';
        break;
    case 'r':
        out[0] = '\r';
        break;
    case 't':
        out[0] = '\t';
        break;
    case 'u': {
        const int32_t unit = readHex4(text, s + 1);
        if (unit < 0)
            return -1;
        s += 5;
        uint32_t code = static_cast<uint32_t>(unit);
        if (code >= 0xD800 && code <= 0xDBFF) {
            // A high surrogate combines only with a low one right after it.
            const int32_t low = text.at(s) == '\\' && text.at(s + 1) == 'u' ? readHex4(text, s + 2) : -1;
            if (low >= 0xDC00 && low <= 0xDFFF) {
                code = 0x10000 + ((code - 0xD800) << 10) + (static_cast<uint32_t>(low) - 0xDC00);
                s += 6;
            } else {
                code = kReplacement;
            }
        } else if (code >= 0xDC00 && code <= 0xDFFF) {
            code = kReplacement;
        }
        return writeUtf8(out, code);
    }
    default:
        // Also a backslash at the very end: the zero byte is never stepped over.
        return -1;
    }
    ++s;
    return 1;
}

// Reads a string from s (after the opening quote) to its closing quote or the
// end of the text, handing runs of plain bytes to sink.run and decoded escapes
// to sink.escape. False on a bad escape; otherwise s is left after the closing
// quote, or on the end.
template <class Text, class Sink>
bool scanJsonString(const Text& text, const char*& s, Sink& sink)
{
    for (;;) {
        const char* run = s;
        char c = text.at(s);
        while (c != '\0' && c != '"' && c != '\\')
            c = text.at(++s);
        if (s != run)
            sink.run(run, static_cast<size_t>(s - run));
        if (c == '\0')
            return true;
        ++s;
        if (c == '"')
            return true;
        char decoded[4];
        const int length = decodeJsonEscape(text, s, decoded);
        if (length < 0)
            return false;
        sink.escape(decoded, static_cast<size_t>(length));
    }
}

// True when the text at s starts with the n letters of word; stops at the first difference.
template <class Text>
bool matchJsonWord(const Text& text, const char* s, const char* word, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (text.at(s + i) != word[i])
            return false;
    return true;
}

// One pass over the text from s, no recursion. The builder makes the values:
//   Level: per open container, with the members isObject and hasKey;
//   levels(): room for kMaxDepth levels;
//   number(double), boolean(bool), null(), string(text, s, keyLevel) (keyLevel
//   is the object whose key this string would be, else null; false on a bad
//   escape), isString(), takeKey(level), open(level), close(level),
//   append(level) (false fails the parse with failure()), document().
// s is left where parsing stopped.
template <class Text, class Builder>
JsonParseResult parseJson(const Text& text, const char*& s, Builder& builder)
{
    using Level = typename Builder::Level;
    Level* stack = builder.levels();
    int depth = 0;
    // Separators are checked only against doubling: [1 2] is a list of two.
    bool separated = true;

    for (;;) {
        while (isJsonSpace(text.at(s)))
            ++s;
        if (text.at(s) == '\0')
            return JsonParseResult::UnexpectedEnd;

        const char c = *s++;
        switch (c) {
        case '-':
            if (!isJsonDigit(text.at(s)) && text.at(s) != '.')
                return JsonParseResult::BadNumber;
            [[fallthrough]];
        case '0':
        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
        case '6':
        case '7':
        case '8':
        case '9':
            --s;
            builder.number(scanJsonNumber(text, s));
            if (!isJsonDelimiter(text.at(s)))
                return JsonParseResult::BadNumber;
            break;
        case '"': {
            Level* keyLevel = depth > 0 && stack[depth - 1].isObject && !stack[depth - 1].hasKey ? &stack[depth - 1]
                                                                                                 : nullptr;
            if (!builder.string(text, s, keyLevel) || !isJsonDelimiter(text.at(s)))
                return JsonParseResult::BadString;
            break;
        }
        case 't':
            if (!matchJsonWord(text, s, "rue", 3) || !isJsonDelimiter(text.at(s + 3)))
                return JsonParseResult::BadIdentifier;
            s += 3;
            builder.boolean(true);
            break;
        case 'f':
            if (!matchJsonWord(text, s, "alse", 4) || !isJsonDelimiter(text.at(s + 4)))
                return JsonParseResult::BadIdentifier;
            s += 4;
            builder.boolean(false);
            break;
        case 'n':
            if (!matchJsonWord(text, s, "ull", 3) || !isJsonDelimiter(text.at(s + 3)))
                return JsonParseResult::BadIdentifier;
            s += 3;
            builder.null();
            break;
        case '[':
        case '{': {
            if (depth == kMaxDepth)
                return JsonParseResult::StackOverflow;
            Level& level = stack[depth++];
            level.isObject = c == '{';
            level.hasKey = false;
            builder.open(level);
            separated = true;
            continue;
        }
        case ']':
        case '}': {
            if (depth == 0)
                return JsonParseResult::StackUnderflow;
            Level& level = stack[depth - 1];
            if (level.isObject != (c == '}'))
                return JsonParseResult::MismatchedBracket;
            // A pending key without its value is dropped.
            builder.close(level);
            --depth;
            break;
        }
        case ':':
            if (separated || depth == 0 || !stack[depth - 1].hasKey)
                return JsonParseResult::UnexpectedCharacter;
            separated = true;
            continue;
        case ',':
            if (separated || depth == 0 || stack[depth - 1].hasKey)
                return JsonParseResult::UnexpectedCharacter;
            separated = true;
            continue;
        default:
            return JsonParseResult::UnexpectedCharacter;
        }

        separated = false;
        if (depth == 0) {
            // Whatever follows the document is not read.
            builder.document();
            return JsonParseResult::Ok;
        }
        Level& level = stack[depth - 1];
        if (level.isObject && !level.hasKey) {
            if (!builder.isString())
                return JsonParseResult::UnquotedKey;
            builder.takeKey(level);
            level.hasKey = true;
            continue;
        }
        if (!builder.append(level))
            return builder.failure();
        level.hasKey = false;
    }
}

} // namespace ox::json::detail
