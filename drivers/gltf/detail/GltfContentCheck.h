#pragma once

#include "drivers/gltf/detail/GltfDracoPrimitive.h"

#include <string>

namespace ox::gltf {

// What the driver checks and prepares in a file's bytes around the glTF
// library: what the library would take silently but cannot be read safely,
// what it refuses in a valid file, and its refusals in words for the user.
class GltfContentCheck {
public:
    // false with reason filled for a binary container shorter than its
    // header says, and for a negative byteOffset or byteStride: the library
    // reads those as 0, so the data of another attribute would be taken.
    [[nodiscard]] static bool acceptable(const GltfBytes& content, std::string& reason);

    // For a file the library refused with error: takes out what it refuses
    // in valid files and the driver does not use (animations, skins). True
    // when content changed and is worth a second parse.
    [[nodiscard]] static bool prepareForLibrary(GltfBytes& content, const std::string& error);

    // The library's error as one sentence, with a note where the library
    // is known to refuse valid files for that reason.
    static std::string describeLibraryError(const std::string& error);
};

} // namespace ox::gltf
