#pragma once

#include "drivers/gltf/detail/GltfSceneBuilder.h"

#include <cstddef>
#include <string>

// The Draco decoder is a library of its own beside this one (draco/), opened
// at the first compressed primitive: Draco's code took a share of every start
// of the viewer, and few glTF files are compressed.
namespace ox::gltf {

// Decodes the Draco mesh in those bytes: its triangle indices, and the
// attributes of those unique ids (-1 for none) as float elements; position
// is required, normal is left empty when unusable. false with the reason
// when the mesh cannot be used.
using DracoDecode = bool (*)(const unsigned char* bytes, size_t length, int positionId, int normalId,
                             GltfSceneBuilder::AccessorData& indices, GltfSceneBuilder::AccessorData& position,
                             GltfSceneBuilder::AccessorData& normal, std::string& reason);

inline constexpr const char* kDracoLibraryFile = "liboxGltfDraco.so";
inline constexpr const char* kDracoDecodeEntry = "oxGltfDracoDecode";

// The decoder, opened once, beside this library, at the first call; null
// with why when it cannot be opened.
DracoDecode dracoDecoder(std::string& why);

// The file the first call opens in place of kDracoLibraryFile, beside this
// library all the same; null restores it. Tests only: it takes effect only
// before that first call.
void setDracoLibraryFile(const char* file);

} // namespace ox::gltf
