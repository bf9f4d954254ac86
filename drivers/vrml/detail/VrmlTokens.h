#pragma once

#include <cstdint>

namespace ox::vrml {

// Value of one token: a string-table handle for identifiers and strings, the
// number for numbers. Grammar symbols carry an element or string handle in
// the same place.
struct VrmlTokenValue {
    union {
        uint64_t handle;
        int64_t integer;
        float real;
    };
    int32_t isInteger;
};
static_assert(sizeof(VrmlTokenValue) == 16);

struct VrmlTokenLocation {
    int32_t first_line;
    int32_t first_column;
    int32_t last_line;
    int32_t last_column;
};

// Token numbers shared by the scanner and the grammar; single characters use
// their own code.
enum VrmlToken : int {
    VRML_END = 0,
    VRML_DEF = 258,
    VRML_USE = 259,
    VRML_PROTO = 260,
    VRML_EXTERNPROTO = 261,
    VRML_EVENTIN = 262,
    VRML_EVENTOUT = 263,
    VRML_FIELD = 264,
    VRML_EXPOSEDFIELD = 265,
    VRML_TRUE = 266,
    VRML_FALSE = 267,
    VRML_NULL = 268,
    VRML_ROUTE = 269,
    VRML_TO = 270,
    VRML_SCRIPT = 271,
    VRML_IS = 272,
    VRML_ID = 292,
    VRML_STRING = 293,
    VRML_NUMBER = 294,
};

} // namespace ox::vrml
