/*
 * Draco-compressed primitives are handled in two stages around the glTF parse. Before it,
 * detachIndices edits the raw file bytes and drops the index reference of each compressed
 * primitive. After it, decode follows the extension to the compressed bytes in the model's
 * buffers, checks every index and range on the way, and passes them to a decoder that fills the
 * object's indices, position and normal. That decoder lives in a separate shared library, which
 * dracoDecoder opens at the first need and keeps for the life of the process.
 */
#include "drivers/gltf/detail/GltfDracoPrimitive.h"

#include "drivers/gltf/detail/GltfDracoLibrary.h"
#include "drivers/gltf/detail/TinyGltf.h"

#include <nlohmann/json.hpp>

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>

namespace ox::gltf {

namespace {

constexpr const char* kExtension = "KHR_draco_mesh_compression";

// The unique id an attribute of the extension names; -1 when none.
int attributeId(const tinygltf::Value& attributes, const char* name)
{
    if (!attributes.Has(name) || !attributes.Get(name).IsInt())
        return -1;
    return attributes.Get(name).Get<int>();
}

std::string sDracoLibraryFile = kDracoLibraryFile;

} // namespace

bool GltfDracoPrimitive::isCompressed(const tinygltf::Primitive& primitive)
{
    return primitive.extensions.count(kExtension) != 0;
}

// Each early return leaves the content untouched, so malformed input reaches the parser as it
// came. Only the primitive's reference is removed; the accessor it named stays, and so do all
// accessor numbers.
void GltfDracoPrimitive::detachIndices(GltfBytes& content)
{
    static const std::string kName(kExtension);
    const bool binary = !content.empty() && content[0] == 'g';
    size_t jsonStart = 0;
    size_t jsonLength = content.size();
    uint32_t total = 0;
    if (binary) {
        uint32_t type = 0;
        uint32_t length = 0;
        // 20 bytes are the 12-byte file header and the first chunk's 8-byte header.
        if (content.size() < 20)
            return;
        std::memcpy(&total, content.data() + 8, 4);
        std::memcpy(&length, content.data() + 12, 4);
        std::memcpy(&type, content.data() + 16, 4);
        // The last test guarantees that the total covers header and JSON, so the subtraction
        // giving the new total cannot go below zero.
        if (type != 0x4E4F534A || length > content.size() - 20 || total < 20 + uint64_t(length))
            return;
        jsonStart = 20;
        jsonLength = length;
    }
    const auto begin = content.begin() + long(jsonStart);
    const auto end = begin + long(jsonLength);
    // A plain byte search spares files that never mention the extension a full JSON parse.
    if (std::search(begin, end, kName.begin(), kName.end()) == end)
        return;
    // With exceptions off, bad JSON comes back as a discarded value.
    nlohmann::json document = nlohmann::json::parse(begin, end, nullptr, false);
    if (document.is_discarded() || !document.is_object() || !document.contains("meshes") ||
        !document["meshes"].is_array())
        return;
    bool changed = false;
    for (nlohmann::json& mesh : document["meshes"]) {
        if (!mesh.is_object() || !mesh.contains("primitives") || !mesh["primitives"].is_array())
            continue;
        for (nlohmann::json& primitive : mesh["primitives"]) {
            if (primitive.is_object() && primitive.contains("extensions") && primitive["extensions"].is_object() &&
                primitive["extensions"].contains(kName) && primitive.contains("indices")) {
                primitive.erase("indices");
                changed = true;
            }
        }
    }
    if (!changed)
        return;
    std::string text = document.dump();
    if (!binary) {
        content.assign(text.begin(), text.end());
        return;
    }
    while (text.size() % 4 != 0)
        text += ' ';
    // The old headers are copied and their two lengths patched below; whatever follows the JSON
    // chunk is carried over unchanged. content must stay unmodified until the swap, because end
    // points into it.
    GltfBytes rewritten(content.begin(), content.begin() + 20);
    rewritten.insert(rewritten.end(), text.begin(), text.end());
    rewritten.insert(rewritten.end(), end, content.end());
    const uint32_t newLength = uint32_t(text.size());
    // For a total of 1000 with 400 bytes of JSON rewritten as 380, the new total is 980.
    const uint32_t newTotal = uint32_t(uint64_t(total) - jsonLength + newLength);
    std::memcpy(rewritten.data() + 8, &newTotal, 4);
    std::memcpy(rewritten.data() + 12, &newLength, 4);
    content.swap(rewritten);
}

bool GltfDracoPrimitive::decode(const tinygltf::Model& model, const tinygltf::Primitive& primitive, std::string& reason)
{
    // at() throws when the extension is absent, so call this only where isCompressed is true.
    const tinygltf::Value& extension = primitive.extensions.at(kExtension);
    if (!extension.IsObject() || !extension.Has("bufferView") || !extension.Get("bufferView").IsInt() ||
        !extension.Has("attributes") || !extension.Get("attributes").IsObject()) {
        reason = "Draco extension without a buffer view or attributes";
        return false;
    }
    const int viewIndex = extension.Get("bufferView").Get<int>();
    if (viewIndex < 0 || size_t(viewIndex) >= model.bufferViews.size()) {
        reason = "Draco extension names a missing buffer view";
        return false;
    }
    const tinygltf::BufferView& view = model.bufferViews[size_t(viewIndex)];
    if (view.buffer < 0 || size_t(view.buffer) >= model.buffers.size()) {
        reason = "Draco buffer view names a missing buffer";
        return false;
    }
    const std::vector<unsigned char>& bytes = model.buffers[size_t(view.buffer)].data;
    // The offset is tested first so that the subtraction cannot wrap. In a buffer of 100 bytes,
    // offset 90 leaves 10, and a length of 20 is refused.
    if (view.byteOffset > bytes.size() || view.byteLength > bytes.size() - view.byteOffset) {
        reason = "Draco buffer view lies outside its buffer";
        return false;
    }
    std::string why;
    const DracoDecode decodeMesh = dracoDecoder(why);
    if (!decodeMesh) {
        reason = why;
        return false;
    }
    const tinygltf::Value& attributes = extension.Get("attributes");
    return decodeMesh(bytes.data() + view.byteOffset, view.byteLength, attributeId(attributes, "POSITION"),
                      attributeId(attributes, "NORMAL"), indices, position, normal, reason);
}

// The outcome of the first call is final: a failure is not retried, and later calls return the
// same null and the same reason. call_once makes concurrent first calls wait for the one that
// opens the library.
DracoDecode dracoDecoder(std::string& why)
{
    static std::once_flag opened;
    static DracoDecode entry = nullptr;
    static std::string error;
    std::call_once(opened, [] {
        Dl_info info{};
        // Asks the loader which file holds this very function, to get the folder in which to look
        // for the decoder.
        if (dladdr(reinterpret_cast<void*>(&dracoDecoder), &info) == 0 || !info.dli_fname) {
            error = "cannot find the folder of " + sDracoLibraryFile;
            return;
        }
        const std::string self = info.dli_fname;
        const size_t slash = self.find_last_of('/');
        const std::string path =
            (slash == std::string::npos ? std::string() : self.substr(0, slash + 1)) + sDracoLibraryFile;
        // RTLD_NOW makes unresolved symbols fail here, where they can be reported, instead of in
        // the middle of a decode. RTLD_NODELETE keeps the code mapped, so the entry pointer stays
        // valid.
        void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        if (!module) {
            const char* text = dlerror();
            error = "cannot open " + sDracoLibraryFile + ": " + (text ? text : "unknown error");
            return;
        }
        entry = reinterpret_cast<DracoDecode>(dlsym(module, kDracoDecodeEntry));
        if (!entry)
            error = sDracoLibraryFile + " lacks its entry";
    });
    why = error;
    return entry;
}

void setDracoLibraryFile(const char* file)
{
    sDracoLibraryFile = file ? file : kDracoLibraryFile;
}

} // namespace ox::gltf
