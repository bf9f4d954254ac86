/*
 * Turns arbitrary bytes into escaped XML text in one pass: each UTF-8 sequence is decoded to its
 * code point and tested, then replaced by an entity, copied with its original bytes or dropped.
 */
#include "contouring/export/detail/XmlText.h"

#include <cstdint>

namespace ctr::impl {

namespace {

bool allowedInXml(uint32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// Decodes one UTF-8 sequence at i; length 0 for a malformed one (overlong
// forms and surrogates included), which is then skipped byte by byte.
uint32_t decode(const std::string& s, size_t i, size_t& length)
{
    const auto byte = [&s](size_t k) { return uint32_t(uint8_t(s[k])); };
    const uint32_t b0 = byte(i);
    // Failure shows in the length, not in the returned 0: a NUL byte also returns 0, but with
    // length 1.
    length = 0;
    uint32_t code = 0;
    size_t extra = 0;
    uint32_t minimum = 0;
    if (b0 < 0x80) {
        length = 1;
        return b0;
    }
    if ((b0 & 0xE0) == 0xC0) {
        code = b0 & 0x1F;
        extra = 1;
        minimum = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        code = b0 & 0x0F;
        extra = 2;
        minimum = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        code = b0 & 0x07;
        extra = 3;
        minimum = 0x10000;
    } else {
        return 0;
    }
    if (i + extra >= s.size())
        return 0;
    for (size_t k = 1; k <= extra; ++k) {
        const uint32_t b = byte(i + k);
        if ((b & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (b & 0x3F);
    }
    // The minimum catches overlong forms: C0 80 decodes to 0, which is below 0x80. C3 A9 gives 3 *
    // 64 + 41 = 0xE9 and passes.
    if (code < minimum || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
        return 0;
    length = extra + 1;
    return code;
}

} // namespace

std::string xmlText(const std::string& text, bool attribute)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        size_t length = 0;
        const uint32_t c = decode(text, i, length);
        if (length == 0) {
            // Moves on by a single byte so that text after a broken sequence survives: in E2 82 41
            // the first two bytes are dropped and the A is kept.
            ++i;
            continue;
        }
        if (allowedInXml(c)) {
            switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += attribute ? "&quot;" : "\"";
                break;
            default:
                out.append(text, i, length);
            }
        }
        i += length;
    }
    return out;
}

} // namespace ctr::impl
