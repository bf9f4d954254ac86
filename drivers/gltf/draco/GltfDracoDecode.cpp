/*
 * Decodes one Draco-compressed mesh from memory into three accessors that look like plain glTF
 * data: triangle indices as 32-bit integers, positions and normals as floats. The exported C
 * function checks the mesh's size, writes the indices itself and leaves the attributes to
 * readAttribute. Indices and positions are required, and their failure fills the reason; normals
 * are optional.
 */
#include "drivers/gltf/detail/GltfDracoLibrary.h"
#include "drivers/gltf/detail/TinyGltf.h"

#include <draco/compression/decode.h>
#include <draco/core/decoder_buffer.h>
#include <draco/mesh/mesh.h>

#include <cstring>
#include <limits>

namespace ox::gltf {

namespace {

// An element is at most four floats, 16 bytes, so within this limit the byte size of a decoded
// array stays below the largest int32.
constexpr size_t kMaxElements = size_t(std::numeric_limits<int32_t>::max()) / 16;

// One decoded attribute as float elements.
bool readAttribute(const draco::Mesh& mesh, int id, GltfSceneBuilder::AccessorData& out)
{
    // A negative id stands for an attribute that is not there; the cast below would turn it into a
    // large unsigned id.
    if (id < 0)
        return false;
    const draco::PointAttribute* attribute = mesh.GetAttributeByUniqueId(uint32_t(id));
    if (!attribute)
        return false;
    const int components = attribute->num_components();
    if (components < 1 || components > 4)
        return false;
    // One element is written per point, not per stored value: points may share a value through
    // mapped_index, while the triangle corners number points.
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

} // namespace ox::gltf

extern "C" __attribute__((visibility("default"))) bool
oxGltfDracoDecode(const unsigned char* bytes, size_t length, int positionId, int normalId,
                  ox::GltfSceneBuilder::AccessorData& indices, ox::GltfSceneBuilder::AccessorData& position,
                  ox::GltfSceneBuilder::AccessorData& normal, std::string& reason)
{
    using namespace ox;
    using namespace ox::gltf;
    // A C symbol carries no parameter types, so this check is what ties the signature to the type
    // DracoDecode.
    static_assert(std::is_same_v<decltype(&oxGltfDracoDecode), DracoDecode>);
    draco::DecoderBuffer buffer;
    buffer.Init(reinterpret_cast<const char*>(bytes), length);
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
    // The pointer goes into the accessor's own storage and is taken after the last resize, which
    // could have moved the bytes.
    indices.data = indices.expanded.data();
    indices.stride = sizeof(uint32_t);
    indices.count = size_t(mesh.num_faces()) * 3;
    indices.componentType = TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT;
    indices.components = 1;

    if (!readAttribute(mesh, positionId, position)) {
        reason = "Draco mesh without usable positions";
        return false;
    }
    // A failure halfway leaves expanded filled, so the whole accessor is reset and the caller sees
    // no normals.
    if (!readAttribute(mesh, normalId, normal))
        normal = GltfSceneBuilder::AccessorData();
    return true;
}
