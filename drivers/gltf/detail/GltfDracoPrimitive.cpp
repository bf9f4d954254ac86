#include "drivers/gltf/detail/GltfDracoPrimitive.h"

#include "drivers/gltf/detail/TinyGltf.h"

#include <nlohmann/json.hpp>

#include <draco/compression/decode.h>
#include <draco/core/decoder_buffer.h>
#include <draco/mesh/mesh.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace ox::gltf {

namespace {

constexpr const char* kExtension = "KHR_draco_mesh_compression";
constexpr size_t kMaxElements = size_t(std::numeric_limits<int32_t>::max()) / 16;

// One decoded attribute as float elements.
bool readAttribute(const draco::Mesh& mesh, const tinygltf::Value& attributes, const char* name,
                   GltfSceneBuilder::AccessorData& out)
{
    if (!attributes.Has(name) || !attributes.Get(name).IsInt())
        return false;
    const int id = attributes.Get(name).Get<int>();
    if (id < 0)
        return false;
    const draco::PointAttribute* attribute = mesh.GetAttributeByUniqueId(uint32_t(id));
    if (!attribute)
        return false;
    const int components = attribute->num_components();
    if (components < 1 || components > 4)
        return false;
    const size_t count = mesh.num_points();
    const size_t elementSize = size_t(components) * sizeof(float);
    out.expanded.assign(count * elementSize, 0);
    float values[4] = {0, 0, 0, 0};
    for (draco::PointIndex i(0); i < mesh.num_points(); ++i) {
        if (!attribute->ConvertValue<float>(attribute->mapped_index(i), int8_t(components), values))
            return false;
        std::memcpy(out.expanded.data() + size_t(i.value()) * elementSize, values, elementSize);
    }
    out.data = out.expanded.data();
    out.stride = elementSize;
    out.count = count;
    out.componentType = TINYGLTF_COMPONENT_TYPE_FLOAT;
    out.components = components;
    return true;
}

} // namespace

bool GltfDracoPrimitive::isCompressed(const tinygltf::Primitive& primitive)
{
    return primitive.extensions.count(kExtension) != 0;
}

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
        if (content.size() < 20)
            return;
        std::memcpy(&total, content.data() + 8, 4);
        std::memcpy(&length, content.data() + 12, 4);
        std::memcpy(&type, content.data() + 16, 4);
        if (type != 0x4E4F534A || length > content.size() - 20 || total < 20 + uint64_t(length))
            return;
        jsonStart = 20;
        jsonLength = length;
    }
    const auto begin = content.begin() + long(jsonStart);
    const auto end = begin + long(jsonLength);
    if (std::search(begin, end, kName.begin(), kName.end()) == end)
        return;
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
    GltfBytes rewritten(content.begin(), content.begin() + 20);
    rewritten.insert(rewritten.end(), text.begin(), text.end());
    rewritten.insert(rewritten.end(), end, content.end());
    const uint32_t newLength = uint32_t(text.size());
    const uint32_t newTotal = uint32_t(uint64_t(total) - jsonLength + newLength);
    std::memcpy(rewritten.data() + 8, &newTotal, 4);
    std::memcpy(rewritten.data() + 12, &newLength, 4);
    content.swap(rewritten);
}

bool GltfDracoPrimitive::decode(const tinygltf::Model& model, const tinygltf::Primitive& primitive, std::string& reason)
{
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
    if (view.byteOffset > bytes.size() || view.byteLength > bytes.size() - view.byteOffset) {
        reason = "Draco buffer view lies outside its buffer";
        return false;
    }
    draco::DecoderBuffer buffer;
    buffer.Init(reinterpret_cast<const char*>(bytes.data() + view.byteOffset), view.byteLength);
    draco::Decoder decoder;
    auto decoded = decoder.DecodeMeshFromBuffer(&buffer);
    if (!decoded.ok() || !decoded.value()) {
        reason = "Draco data cannot be decoded";
        return false;
    }
    const draco::Mesh& mesh = *decoded.value();
    if (mesh.num_points() == 0 || size_t(mesh.num_points()) > kMaxElements ||
        size_t(mesh.num_faces()) > kMaxElements / 3) {
        reason = "Draco mesh with an unusable size";
        return false;
    }

    indices.expanded.resize(size_t(mesh.num_faces()) * 3 * sizeof(uint32_t));
    auto* out = reinterpret_cast<uint32_t*>(indices.expanded.data());
    for (draco::FaceIndex f(0); f < mesh.num_faces(); ++f)
        for (int c = 0; c < 3; ++c)
            out[size_t(f.value()) * 3 + size_t(c)] = mesh.face(f)[c].value();
    indices.data = indices.expanded.data();
    indices.stride = sizeof(uint32_t);
    indices.count = size_t(mesh.num_faces()) * 3;
    indices.componentType = TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT;
    indices.components = 1;

    const tinygltf::Value& attributes = extension.Get("attributes");
    if (!readAttribute(mesh, attributes, "POSITION", position)) {
        reason = "Draco mesh without usable positions";
        return false;
    }
    if (!readAttribute(mesh, attributes, "NORMAL", normal))
        normal = GltfSceneBuilder::AccessorData();
    return true;
}

} // namespace ox::gltf
