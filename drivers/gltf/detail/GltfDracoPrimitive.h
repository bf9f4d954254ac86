#pragma once

#include "drivers/gltf/detail/GltfSceneBuilder.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tinygltf {
struct Primitive;
}

namespace ox::gltf {

// The decoded data of one primitive compressed with KHR_draco_mesh_compression:
// its triangle indices and its POSITION and NORMAL attributes as plain
// accessor data. The view named by the extension is checked against its
// buffer and every attribute number against the decoded mesh first.
// A file's bytes: every one is read over at once, so the area is not
// zero-filled first (68 MiB of a large model would be written twice).
template <class T>
struct GltfUninitialised : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = GltfUninitialised<U>;
    };
    GltfUninitialised() = default;
    template <class U>
    GltfUninitialised(const GltfUninitialised<U>&) noexcept
    {}
    template <class U>
    void construct(U* p) noexcept
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};
using GltfBytes = std::vector<unsigned char, GltfUninitialised<unsigned char>>;

class GltfDracoPrimitive {
public:
    static bool isCompressed(const tinygltf::Primitive& primitive);

    // tinygltf, built without its Draco decoder, refuses an indices accessor
    // without a buffer view, which is how Draco primitives come. Drops the
    // "indices" of every compressed primitive of a JSON text or binary
    // container (the decoded mesh brings its own); other content stays.
    static void detachIndices(GltfBytes& content);

    // false with reason filled when the primitive cannot be decoded.
    bool decode(const tinygltf::Model& model, const tinygltf::Primitive& primitive, std::string& reason);

    GltfSceneBuilder::AccessorData indices;
    GltfSceneBuilder::AccessorData position; // count 0 when absent
    GltfSceneBuilder::AccessorData normal;   // count 0 when absent or unusable
};

} // namespace ox::gltf
