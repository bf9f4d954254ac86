#include "drivers/gltf/detail/GltfContentCheck.h"

#include "scenegraph/stream/oxBaseStream.h"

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

using json = nlohmann::json;

// The text of a member that holds a negative number, empty when it holds
// none (or no number: the library names that itself). -0 is no negative.
std::string negativeMember(const json& object, const char* key)
{
    if (!object.is_object())
        return std::string();
    const auto member = object.find(key);
    if (member == object.end() || !member->is_number() || member->is_number_unsigned() ||
        !(member->get<double>() < 0.0))
        return std::string();
    return member->dump();
}

// Where the library reads an offset or a stride as 0 when it is negative:
// the accessors (and their sparse parts) and the buffer views. A member of
// that name anywhere else (extras, extensions) is no concern of the reader.
bool negativeLayout(const json& document, std::string& reason)
{
    const auto refuse = [&](const char* key, const std::string& value, const std::string& where) {
        reason = std::string("A negative ") + key + " (" + value + ") of " + where + " cannot be read";
        return false;
    };
    const auto accessors = document.find("accessors");
    if (accessors != document.end() && accessors->is_array())
        for (size_t i = 0; i < accessors->size(); ++i) {
            const json& accessor = (*accessors)[i];
            const std::string where = "accessor " + std::to_string(i);
            const std::string value = negativeMember(accessor, "byteOffset");
            if (!value.empty())
                return refuse("byteOffset", value, where);
            const auto sparse = accessor.is_object() ? accessor.find("sparse") : accessor.end();
            if (sparse == accessor.end() || !sparse->is_object())
                continue;
            for (const char* part : {"indices", "values"}) {
                const auto member = sparse->find(part);
                const std::string partValue =
                    member == sparse->end() ? std::string() : negativeMember(*member, "byteOffset");
                if (!partValue.empty())
                    return refuse("byteOffset", partValue, where + " (sparse " + part + ")");
            }
        }
    const auto views = document.find("bufferViews");
    if (views != document.end() && views->is_array())
        for (size_t i = 0; i < views->size(); ++i)
            for (const char* key : {"byteOffset", "byteStride"}) {
                const std::string value = negativeMember((*views)[i], key);
                if (!value.empty())
                    return refuse(key, value, "buffer view " + std::to_string(i));
            }
    return true;
}

// A buffer without a uri has its bytes in the binary container's BIN chunk,
// which only the first buffer of a binary file can use: anywhere else it
// names no data at all (the library would look for the model's folder
// itself, and refuse it as a file outside the folder).
bool buffersWithoutData(const json& document, bool binary, std::string& reason)
{
    const auto buffers = document.find("buffers");
    if (buffers == document.end() || !buffers->is_array())
        return true;
    for (size_t i = binary ? 1 : 0; i < buffers->size(); ++i) {
        const json& buffer = (*buffers)[i];
        if (buffer.is_object() && !buffer.contains("uri")) {
            reason = "Buffer " + std::to_string(i) + " has no uri and " +
                     (binary ? std::string("only the first buffer of a binary glTF file can use its BIN chunk")
                             : std::string("a .gltf file holds no binary data of its own")) +
                     ": the buffer's data is missing";
            return false;
        }
    }
    return true;
}

// glTF 1.0 names its objects in dictionaries where 2.0 lists them, and the
// library reads only 2.0: such a file would come out as one without a scene,
// which tells the user nothing of why. A 1.0 file without an asset version
// (older exporters leave it out) is known by its dictionaries.
bool versionTwo(const json& document, std::string& reason)
{
    const auto asset = document.find("asset");
    if (asset != document.end() && asset->is_object()) {
        const auto version = asset->find("version");
        if (version != asset->end()) {
            const std::string text = version->is_string() ? version->get<std::string>() : version->dump();
            if (!text.empty() && (text[0] == '0' || text[0] == '1') && (text.size() == 1 || text[1] == '.')) {
                reason = "The file is glTF " + text + ": only glTF 2.0 is read";
                return false;
            }
            return true;
        }
    }
    const auto scene = document.find("scene");
    bool dictionaries = scene != document.end() && scene->is_string();
    for (const char* key : {"scenes", "nodes", "meshes", "accessors", "bufferViews", "buffers", "materials"}) {
        const auto member = document.find(key);
        dictionaries = dictionaries || (member != document.end() && member->is_object());
    }
    if (dictionaries) {
        reason = "The file is laid out as glTF 1.0, with named dictionaries and no asset version: only glTF 2.0 "
                 "is read";
        return false;
    }
    return true;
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
        if (const uint32_t version = read32(content, 4); version < 2) {
            reason = "The file is a binary glTF " + std::to_string(version) + ".0 container: only glTF 2.0 is read";
            return false;
        }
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
    const size_t nesting = jsonNesting(jsonBegin, jsonEnd);
    if (nesting > oxBaseStream::kMaxNodeNesting) {
        reason = "JSON values nest " + std::to_string(nesting) + " levels deep, more than " +
                 std::to_string(oxBaseStream::kMaxNodeNesting);
        return false;
    }
    // Unreadable JSON is left to the library, which says where it fails.
    const json document = json::parse(jsonBegin, jsonEnd, nullptr, false);
    if (document.is_discarded() || !document.is_object())
        return true;
    const bool binary = !content.empty() && content[0] == 'g';
    return versionTwo(document, reason) && negativeLayout(document, reason) &&
           buffersWithoutData(document, binary, reason);
}

size_t GltfContentCheck::jsonNesting(const unsigned char* begin, const unsigned char* end)
{
    size_t depth = 0;
    size_t deepest = 0;
    bool inString = false;
    for (const unsigned char* p = begin; p < end; ++p) {
        const unsigned char c = *p;
        if (inString) {
            if (c == '\\')
                ++p;
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
        case '"': inString = true; break;
        case '[':
        case '{': deepest = std::max(deepest, ++depth); break;
        case ']':
        case '}':
            if (depth > 0)
                --depth;
            break;
        default: break;
        }
    }
    return deepest;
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
