#pragma once

#include <utf8cpp/utf8.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace ox::json::detail {

// Whether the text is valid UTF-8 (no bad lead or continuation bytes, overlong
// forms, surrogates, code points above U+10FFFF or cut-off sequences). Runs
// of ASCII, the bulk of JSON keys and texts, are passed eight bytes at a time.
inline bool isValidUtf8(const char* text, size_t length)
{
    const char* s = text;
    const char* end = text + length;
    while (end - s >= 8) {
        uint64_t word;
        std::memcpy(&word, s, sizeof word);
        if (word & 0x8080808080808080ULL)
            break;
        s += 8;
    }
    while (s < end && static_cast<unsigned char>(*s) < 0x80)
        ++s;
    return s == end || utf8::find_invalid(s, end) == end;
}

// Writes the JSON-escaped form of text already known to be valid UTF-8
// through out(const char*, size_t): the short escapes for \b \t \n \f \r, a
// backslash before quote and backslash, \u00XX for the other C0 and C1
// controls and DEL, every other code point as its own bytes.
template <class Out>
void escapeValidJson(const char* text, size_t length, Out&& out)
{
    const char* end = text + length;
    static constexpr char kHex[] = "0123456789ABCDEF";
    const char* run = text;
    for (const char* s = text; s < end; ++s) {
        const auto c = static_cast<unsigned char>(*s);
        char escape[6];
        size_t escapeLength = 2;
        escape[0] = '\\';
        unsigned code = 0;
        bool control = false;
        if (c >= 0x20 && c != '"' && c != '\\' && c != 0x7F) {
            // Valid text: C2 is always followed by its continuation byte.
            if (c != 0xC2 || static_cast<unsigned char>(s[1]) > 0x9F)
                continue;
            code = static_cast<unsigned char>(s[1]);
            control = true;
        } else if (c == '"' || c == '\\') {
            escape[1] = static_cast<char>(c);
        } else if (c == '\b') {
            escape[1] = 'b';
        } else if (c == '\t') {
            escape[1] = 't';
        } else if (c == '\n') {
            escape[1] = 'n';
        } else if (c == '\f') {
            escape[1] = 'f';
        } else if (c == '\r') {
            escape[1] = 'r';
        } else {
            code = c;
            control = true;
        }
        if (s != run)
            out(run, static_cast<size_t>(s - run));
        if (control) {
            escape[1] = 'u';
            out(escape, 2);
            escape[0] = '0';
            escape[1] = '0';
            escape[2] = kHex[code >> 4];
            escape[3] = kHex[code & 0xF];
            escapeLength = 4;
            if (c == 0xC2)
                ++s;
        }
        out(escape, escapeLength);
        run = s + 1;
    }
    if (run != end)
        out(run, static_cast<size_t>(end - run));
}

// No less than the length of the escaped form of the text, without escaping it.
inline size_t escapedJsonSizeBound(const char* text, size_t length)
{
    size_t size = length;
    for (size_t i = 0; i < length; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // A C1 control is two bytes written as six.
        if (c < 0x20 || c == '"' || c == '\\' || c == 0x7F || c == 0xC2)
            size += 5;
    }
    return size;
}

// The escaped form of UTF-8 text, as escapeValidJson; invalid UTF-8 writes
// nothing and answers false.
template <class Out>
bool escapeJson(const char* text, size_t length, Out&& out)
{
    if (!isValidUtf8(text, length))
        return false;
    escapeValidJson(text, length, out);
    return true;
}

} // namespace ox::json::detail
