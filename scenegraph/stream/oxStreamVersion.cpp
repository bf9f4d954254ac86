/*
 * Turns version text into one packed number and edits its halves within 16 bits. The text
 * constructor drops an optional prefix, splits at the first dot and gives both sides to the same
 * part parser. The packed value is stored once both have passed, so a text that fails leaves 0.
 */
#include "scenegraph/stream/oxStreamVersion.h"

#include "system/oxLog.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace ox {

namespace {

// strtol in base 10 over a copy (the text is not NUL-terminated where a part
// ends); false on overflow or a value outside 0..65535.
bool parseVersionPart(const char* begin, const char* end, uint32_t& value)
{
    const std::string part(begin, end);
    errno = 0;
    // Parsing stops at the first character strtol cannot use, so a NUL counted in the length does
    // no harm; a part without digits gives 0.
    const long number = std::strtol(part.c_str(), nullptr, 10);
    if (errno == ERANGE)
        return false;
    // The cast makes a negative number huge, so this one comparison refuses both -1 and 65536.
    if (static_cast<unsigned long>(number) > 0xFFFFul)
        return false;
    value = static_cast<uint32_t>(number);
    return true;
}

void logParseFailure(const char* text, int length)
{
    oxLogObject(oxLogType::DEBUG, "oxstream", oxLog::msInstance, nullptr)
        << "Fail to parse oxStreamVersion string '" << std::string(text, size_t(length)) << "'";
}

} // namespace

oxStreamVersion::oxStreamVersion(const char* text, int length)
{
    if (!text) {
        oxLogObject(oxLogType::DEBUG, "oxstream", oxLog::msInstance, nullptr)
            << "Fail to parse oxStreamVersion input is NULL";
        return;
    }
    if (length < 0)
        length = 0;
    const char* begin = text;
    const char* end = text + length;
    if (length >= 4 && std::memcmp(text, "VEB ", 4) == 0)
        begin += 4;

    const char* dot = nullptr;
    if (end - begin >= 3)
        dot = static_cast<const char*>(std::memchr(begin, '.', size_t(end - begin)));
    if (!dot || dot == begin || dot + 1 >= end) {
        logParseFailure(text, length);
        return;
    }
    uint32_t major = 0;
    uint32_t minor = 0;
    if (!parseVersionPart(begin, dot, major) || !parseVersionPart(dot + 1, end, minor)) {
        logParseFailure(text, length);
        return;
    }
    // "VEB 6.30" gives 6 << 16 | 30, which is 0x6001E.
    mValue = major << 16 | minor;
}

void oxStreamVersion::SetMajor(int major)
{
    // An out-of-range major clears the high half and keeps the minor: 70000 on 0x6001E leaves
    // 0x1E.
    const uint32_t half = (major < 0 || major > 0xFFFF) ? 0u : uint32_t(major);
    mValue = (mValue & 0xFFFFu) | half << 16;
}

void oxStreamVersion::SetMinor(int minor)
{
    const uint32_t half = (minor < 0 || minor > 0xFFFF) ? 0u : uint32_t(minor);
    mValue = (mValue & 0xFFFF0000u) | half;
}

void oxStreamVersion::SetVersion(int major, int minor)
{
    // Unlike in the single setters, one bad half clears both, so the result is invalid.
    if (major < 0 || major > 0xFFFF || minor < 0 || minor > 0xFFFF) {
        mValue = 0;
        return;
    }
    mValue = uint32_t(major) << 16 | uint32_t(minor);
}

} // namespace ox
