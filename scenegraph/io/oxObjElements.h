#pragma once

#include <cstdint>

namespace ox {

// The values an OBJ file lists, as the paged stores keep them and write them
// to page files: plain bytes in the machine's order, no header.
struct oxObjVertex {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

struct oxObjTCoord {
    float u = 0.0f;
    float v = 0.0f;
    float w = 0.0f;
    // How many of u, v, w the file gave.
    int32_t count = 0;
};

// One face corner: zero-based indices once resolved.
struct oxObjFaceOffset {
    int64_t position = 0;
    int64_t normal = 0;
    int64_t tcoord = 0;

    bool operator==(const oxObjFaceOffset& other) const
    {
        return position == other.position && normal == other.normal && tcoord == other.tcoord;
    }
};

// Which parts the corners of a face give.
enum oxObjFaceType : int32_t {
    OBJ_FACE_V = 0,
    OBJ_FACE_V_VT = 1,
    OBJ_FACE_V_VN = 2,
    OBJ_FACE_V_VT_VN = 3,
    OBJ_FACE_NONE = 4,
};

static_assert(sizeof(oxObjVertex) == 12 && sizeof(oxObjTCoord) == 16 && sizeof(oxObjFaceOffset) == 24,
              "page files hold the elements byte for byte");

} // namespace ox
