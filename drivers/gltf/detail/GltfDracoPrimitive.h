#pragma once

#include "drivers/gltf/detail/GltfSceneBuilder.h"

#include <string>
#include <vector>

namespace tinygltf {
struct Primitive;
}

namespace ox::gltf {

// The decoded data of one primitive compressed with KHR_draco_mesh_compression:
// its triangle indices and its POSITION and NORMAL attributes as plain
// accessor data. The view named by the extension is checked against its
// buffer and every attribute number against the decoded mesh first.
class GltfDracoPrimitive {
public:
    static bool isCompressed(const tinygltf::Primitive& primitive);

    // tinygltf, built without its Draco decoder, refuses an indices accessor
    // without a buffer view, which is how Draco primitives come. Drops the
    // "indices" of every compressed primitive of a JSON text or binary
    // container (the decoded mesh brings its own); other content stays.
    static void detachIndices(std::vector<unsigned char>& content);

    // false with reason filled when the primitive cannot be decoded.
    bool decode(const tinygltf::Model& model, const tinygltf::Primitive& primitive, std::string& reason);

    GltfSceneBuilder::AccessorData indices;
    GltfSceneBuilder::AccessorData position; // count 0 when absent
    GltfSceneBuilder::AccessorData normal;   // count 0 when absent or unusable
};

} // namespace ox::gltf
