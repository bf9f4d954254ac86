#pragma once

#include "drivers/gltf/detail/GltfDracoPrimitive.h"

#include <string>

namespace ox::gltf {

// What the driver checks in a file's bytes before the glTF library sees
// them: what the library would take silently but cannot be read safely; and
// the library's refusals in words for the user.
class GltfContentCheck {
public:
    // false with reason filled for a binary container shorter than its
    // header says; for a negative byteOffset or byteStride of an accessor or
    // a buffer view: the library reads those as 0, so the data of another
    // attribute would be taken; and for a buffer without a uri that has no
    // BIN chunk to stand for (its data is missing).
    [[nodiscard]] static bool acceptable(const GltfBytes& content, std::string& reason);

    // The library's error lines as one sentence.
    static std::string describeLibraryError(const std::string& error);
};

} // namespace ox::gltf
