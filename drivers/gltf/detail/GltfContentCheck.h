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
    // BIN chunk to stand for (its data is missing); and for glTF 1.0, JSON
    // or binary, which the library does not read.
    // Also false for JSON whose arrays and objects nest deeper than a scene's
    // nodes may: the library parses values recursively, and a few kilobytes
    // of brackets would exhaust the stack before it says anything.
    [[nodiscard]] static bool acceptable(const GltfBytes& content, std::string& reason);

    // The deepest nesting of arrays and objects in the JSON text between
    // begin and end (brackets inside strings do not count), found without
    // recursion; text that is no JSON is measured all the same.
    static size_t jsonNesting(const unsigned char* begin, const unsigned char* end);

    // The library's error lines as one sentence.
    static std::string describeLibraryError(const std::string& error);
};

} // namespace ox::gltf
