#include "drivers/gltf/detail/GltfContentCheck.h"

#include <algorithm>
#include <cstring>

namespace ox::gltf {

namespace {

constexpr uint32_t kJsonChunk = 0x4E4F534A;

uint32_t read32(const GltfBytes& content, size_t at)
{
    uint32_t value;
    std::memcpy(&value, content.data() + at, 4);
    return value;
}

bool isSpace(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The text of the first negative value of key, empty when there is none.
// A key inside a string value would have its quotes escaped, and base64
// holds no quotes: the byte search finds the members only.
std::string negativeValue(const unsigned char* begin, const unsigned char* end, const std::string& key)
{
    const std::string quoted = "\"" + key + "\"";
    for (const unsigned char* at = begin;;) {
        at = std::search(at, end, quoted.begin(), quoted.end());
        if (at == end)
            return std::string();
        if (at != begin && at[-1] == '\\') {
            ++at;
            continue;
        }
        const unsigned char* p = at + quoted.size();
        at = p;
        while (p != end && isSpace(*p))
            ++p;
        if (p == end || *p != ':')
            continue;
        ++p;
        while (p != end && isSpace(*p))
            ++p;
        if (p == end || *p != '-')
            continue;
        const unsigned char* number = p++;
        bool nonZero = false;
        while (p != end && ((*p >= '0' && *p <= '9') || *p == '.' || *p == 'e' || *p == 'E' || *p == '+')) {
            nonZero = nonZero || (*p >= '1' && *p <= '9');
            ++p;
        }
        if (nonZero)
            return std::string(number, p);
    }
}

} // namespace

bool GltfContentCheck::acceptable(const GltfBytes& content, std::string& reason)
{
    const unsigned char* jsonBegin = content.data();
    const unsigned char* jsonEnd = content.data() + content.size();
    if (!content.empty() && content[0] == 'g') {
        const auto truncated = [&](uint64_t announced) {
            reason = "The binary container is truncated: it holds " + std::to_string(content.size()) +
                     " bytes, its header announces " + std::to_string(announced);
            return false;
        };
        if (content.size() < 12)
            return truncated(12);
        if (std::memcmp(content.data(), "glTF", 4) != 0)
            return true; // the library names a wrong magic itself
        const uint32_t total = read32(content, 8);
        if (total > content.size())
            return truncated(total);
        if (content.size() < 20)
            return truncated(20);
        const uint32_t length = read32(content, 12);
        if (uint64_t(20) + length > content.size())
            return truncated(uint64_t(20) + length);
        if (read32(content, 16) != kJsonChunk)
            return true;
        jsonBegin = content.data() + 20;
        jsonEnd = jsonBegin + length;
    }
    for (const char* key : {"byteOffset", "byteStride"}) {
        const std::string value = negativeValue(jsonBegin, jsonEnd, key);
        if (!value.empty()) {
            reason = std::string("A negative ") + key + " (" + value + ") cannot be read";
            return false;
        }
    }
    return true;
}

std::string GltfContentCheck::describeLibraryError(const std::string& error)
{
    std::string text;
    size_t start = 0;
    while (start < error.size()) {
        size_t stop = error.find('\n', start);
        if (stop == std::string::npos)
            stop = error.size();
        const std::string line = error.substr(start, stop - start);
        if (!line.empty())
            text += (text.empty() ? "" : "; ") + line;
        start = stop + 1;
    }
    if (text.empty())
        return "The glTF library refused the file without giving a reason";
    return "The glTF library refused the file: " + text;
}

} // namespace ox::gltf
