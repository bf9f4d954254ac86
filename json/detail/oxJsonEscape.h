#pragma once

#include <utf8cpp/utf8.h>

#include <cstddef>

namespace ox::json::detail {

// Writes the JSON-escaped form of UTF-8 text through out(const char*, size_t):
// the short escapes for \b \t \n \f \r, a backslash before quote and
// backslash, \u00XX for the other C0 and C1 controls and DEL, every other code
// point as its own bytes. Invalid UTF-8 (bad lead or continuation bytes,
// overlong forms, surrogates, code points above U+10FFFF, a sequence cut off)
// writes nothing and answers false.
template <class Out>
bool escapeJson(const char* text, size_t length, Out&& out)
{
    const char* end = text + length;
    if (utf8::find_invalid(text, end) != end)
        return false;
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
    return true;
}

} // namespace ox::json::detail
