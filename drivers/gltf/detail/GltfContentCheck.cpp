#include "drivers/gltf/detail/GltfContentCheck.h"

#include <nlohmann/json.hpp>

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

bool contains(const std::string& text, const char* part)
{
    return text.find(part) != std::string::npos;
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

bool GltfContentCheck::prepareForLibrary(GltfBytes& content, const std::string& error)
{
    // tinygltf 2.7 wants an inverseBindMatrices in every skin and a node in
    // every animation target, both optional in glTF 2.0.
    const bool skins = contains(error, "inverseBindMatrices") || contains(error, "Skin");
    const bool animations = contains(error, "animation") || contains(error, "Animation");
    if (!skins && !animations)
        return false;
    const bool binary = !content.empty() && content[0] == 'g';
    size_t jsonStart = 0;
    size_t jsonLength = content.size();
    if (binary) {
        if (content.size() < 20 || read32(content, 16) != kJsonChunk)
            return false;
        jsonStart = 20;
        jsonLength = read32(content, 12);
        if (jsonLength > content.size() - 20)
            return false;
    }
    const auto begin = content.begin() + long(jsonStart);
    const auto end = begin + long(jsonLength);
    nlohmann::json document = nlohmann::json::parse(begin, end, nullptr, false);
    if (document.is_discarded() || !document.is_object())
        return false;
    bool changed = false;
    if (animations && document.contains("animations")) {
        document.erase("animations");
        changed = true;
    }
    if (skins && document.contains("skins")) {
        document.erase("skins");
        if (document.contains("nodes") && document["nodes"].is_array())
            for (nlohmann::json& node : document["nodes"])
                if (node.is_object())
                    node.erase("skin");
        changed = true;
    }
    if (!changed)
        return false;
    std::string text = document.dump();
    if (!binary) {
        content.assign(text.begin(), text.end());
        return true;
    }
    while (text.size() % 4 != 0)
        text += ' ';
    GltfBytes rewritten(content.begin(), content.begin() + 20);
    rewritten.insert(rewritten.end(), text.begin(), text.end());
    rewritten.insert(rewritten.end(), end, content.end());
    const uint32_t newLength = uint32_t(text.size());
    const uint32_t newTotal = uint32_t(rewritten.size());
    std::memcpy(rewritten.data() + 8, &newTotal, 4);
    std::memcpy(rewritten.data() + 12, &newLength, 4);
    content.swap(rewritten);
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
    std::string out = "The glTF library refused the file: " + text;
    if (contains(error, "inverseBindMatrices") || contains(error, "`node` field is missing") ||
        contains(error, "GLB with empty BIN chunk") || contains(error, "gltf-buffer") ||
        contains(error, "'uri' is missing"))
        out += " (tinygltf 2.7 refuses this in files that may be valid)";
    return out;
}

} // namespace ox::gltf
