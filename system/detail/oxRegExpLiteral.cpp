#include "system/detail/oxRegExpLiteral.h"

#include <cstring>

namespace ox::detail {

namespace {

bool isAsciiAlphanumeric(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

unsigned char lowerAscii(unsigned char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

// Bytes of the UTF-8 character starting at i, or 0 for a broken one.
std::size_t characterLength(std::string_view text, std::size_t i)
{
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 1;
    if (lead >= 0xF0 && lead <= 0xF4)
        length = 4;
    else if (lead >= 0xE0)
        length = lead <= 0xEF ? 3 : 0;
    else if (lead >= 0xC2)
        length = 2;
    else if (lead >= 0x80)
        length = 0;
    if (length == 0 || i + length > text.size())
        return 0;
    for (std::size_t k = 1; k < length; ++k)
        if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
            return 0;
    return length;
}

// The end of the class opened at text[i], one past its closing bracket, or
// 0 when the class holds something the scan does not follow. "[]" and
// "[^]" are whole classes, as the expressions are compiled.
std::size_t skipClass(std::string_view text, std::size_t i)
{
    std::size_t j = i + 1;
    if (j < text.size() && text[j] == '^')
        ++j;
    if (j < text.size() && text[j] == ']')
        return j + 1;
    while (j < text.size()) {
        const char c = text[j];
        if (c == ']')
            return j + 1;
        // "[:alpha:]" and its kind close with a bracket of their own.
        if (c == '[')
            return 0;
        if (c == '\\') {
            if (j + 1 >= text.size() || text[j + 1] == 'Q' || text[j + 1] == 'E')
                return 0;
            j += 2;
            continue;
        }
        ++j;
    }
    return 0;
}

// Whether the group opened at text[i] is one whose insides the scan may step
// over: plain, non-capturing or a look-around. Option settings, verbs,
// names, conditions and comments are refused.
bool plainGroupOpening(std::string_view text, std::size_t i)
{
    if (i + 1 >= text.size())
        return false;
    if (text[i + 1] == '*')
        return false;
    if (text[i + 1] != '?')
        return true;
    if (i + 2 >= text.size())
        return false;
    const char kind = text[i + 2];
    if (kind == ':' || kind == '=' || kind == '!')
        return true;
    return kind == '<' && i + 3 < text.size() && (text[i + 3] == '=' || text[i + 3] == '!');
}

// The end of the group opened at text[i], one past its closing parenthesis,
// or 0.
std::size_t skipGroup(std::string_view text, std::size_t i)
{
    int depth = 0;
    std::size_t j = i;
    while (j < text.size()) {
        const char c = text[j];
        if (c == '\\') {
            if (j + 1 >= text.size() || text[j + 1] == 'Q' || text[j + 1] == 'E')
                return 0;
            j += 2;
        } else if (c == '[') {
            j = skipClass(text, j);
            if (j == 0)
                return 0;
        } else if (c == '(') {
            if (!plainGroupOpening(text, j))
                return 0;
            ++depth;
            ++j;
        } else if (c == ')') {
            ++j;
            if (--depth == 0)
                return j;
        } else {
            ++j;
        }
    }
    return 0;
}

// Reads a counted repeat "{n}", "{n,}" or "{n,m}" at text[i]; false for any
// other brace, whose meaning differs between matcher versions.
bool readCount(std::string_view text, std::size_t& i, bool& canBeZero)
{
    std::size_t j = i + 1;
    const std::size_t digits = j;
    bool zero = true;
    while (j < text.size() && text[j] >= '0' && text[j] <= '9') {
        zero = zero && text[j] == '0';
        ++j;
    }
    if (j == digits || j >= text.size())
        return false;
    if (text[j] == ',') {
        ++j;
        while (j < text.size() && text[j] >= '0' && text[j] <= '9')
            ++j;
    }
    if (j >= text.size() || text[j] != '}')
        return false;
    i = j + 1;
    canBeZero = zero;
    return true;
}

} // namespace

bool literalOf(std::string_view pattern, std::string& literal)
{
    literal.clear();
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        switch (c) {
        case '\\': {
            if (i + 1 == pattern.size())
                return false;
            const auto next = static_cast<unsigned char>(pattern[i + 1]);
            // Letters and digits make escapes with meanings of their own.
            if (next >= 0x80 || isAsciiAlphanumeric(next))
                return false;
            literal += static_cast<char>(next);
            ++i;
            break;
        }
        case '^':
        case '$':
        case '.':
        case '|':
        case '?':
        case '*':
        case '+':
        case '(':
        case ')':
        case '[':
        case ']':
        case '{':
        case '}': return false;
        default: literal += c;
        }
    }
    return true;
}

std::string requiredLiteralOf(std::string_view pattern)
{
    std::string best;
    std::string run;
    auto endRun = [&]() {
        if (run.size() > best.size())
            best = run;
        run.clear();
    };
    std::size_t i = 0;
    while (i < pattern.size()) {
        const auto c = static_cast<unsigned char>(pattern[i]);
        // Where the atom's bytes start in run, when it is a plain character.
        std::size_t atomStart = std::string::npos;
        switch (c) {
        case '|':
        case ')':
        case '?':
        case '*':
        case '+':
        case '{': return {};
        case '\\': {
            if (i + 1 >= pattern.size())
                return {};
            const auto next = static_cast<unsigned char>(pattern[i + 1]);
            if (next >= 0x80)
                return {};
            if (isAsciiAlphanumeric(next)) {
                // Only escapes that stand alone: the others take arguments
                // ("\x41", "\u0041", "\12", "\p{L}") or quote ("\Q").
                if (std::strchr("dDwWsSbBhHvVAzZG", next) == nullptr)
                    return {};
                endRun();
            } else {
                atomStart = run.size();
                run += static_cast<char>(next);
            }
            i += 2;
            break;
        }
        case '[':
            i = skipClass(pattern, i);
            if (i == 0)
                return {};
            endRun();
            break;
        case '(':
            if (!plainGroupOpening(pattern, i))
                return {};
            i = skipGroup(pattern, i);
            if (i == 0)
                return {};
            endRun();
            break;
        case '.':
        case '^':
        case '$':
            endRun();
            ++i;
            break;
        default: {
            const std::size_t length = characterLength(pattern, i);
            if (length == 0)
                return {};
            atomStart = run.size();
            run.append(pattern.substr(i, length));
            i += length;
        }
        }
        if (i >= pattern.size())
            break;
        // A repeat of the atom: one that may be absent leaves the run without
        // it, any repeat ends the run after it.
        bool canBeZero = false;
        const char repeat = pattern[i];
        if (repeat == '?' || repeat == '*') {
            canBeZero = true;
            ++i;
        } else if (repeat == '+') {
            ++i;
        } else if (repeat == '{') {
            if (!readCount(pattern, i, canBeZero))
                return {};
        } else {
            continue;
        }
        // Lazy or possessive forms.
        if (i < pattern.size() && (pattern[i] == '?' || pattern[i] == '+'))
            ++i;
        if (i < pattern.size() && std::strchr("?*+{", pattern[i]) != nullptr)
            return {};
        if (canBeZero && atomStart != std::string::npos)
            run.resize(atomStart);
        endRun();
    }
    endRun();
    return best;
}

bool foldedLiteralOf(std::string_view pattern, std::string& folded, bool& asciiOnly)
{
    if (!literalOf(pattern, folded))
        return false;
    asciiOnly = false;
    for (char& c : folded) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80)
            return false;
        c = static_cast<char>(lowerAscii(byte));
        if (c == 'k' || c == 's')
            asciiOnly = true;
    }
    return true;
}

std::size_t findFoldedAscii(std::string_view subject, std::string_view foldedNeedle, std::size_t from)
{
    if (from > subject.size() || foldedNeedle.size() > subject.size() - from)
        return std::string_view::npos;
    const std::size_t last = subject.size() - foldedNeedle.size();
    for (std::size_t i = from; i <= last; ++i) {
        std::size_t k = 0;
        while (k < foldedNeedle.size() &&
               lowerAscii(static_cast<unsigned char>(subject[i + k])) == static_cast<unsigned char>(foldedNeedle[k]))
            ++k;
        if (k == foldedNeedle.size())
            return i;
    }
    return std::string_view::npos;
}

bool hasNonAscii(std::string_view subject)
{
    unsigned char any = 0;
    for (const char c : subject)
        any |= static_cast<unsigned char>(c);
    return (any & 0x80) != 0;
}

} // namespace ox::detail
