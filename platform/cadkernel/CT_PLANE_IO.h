#pragma once

#include "platform/cadkernel/CT_types.h"

class OX_CADKERNEL_API CT_PLANE_IO {
public:
    // The origin, the normal and the in-plane axis.
    static CT_IO_ERROR AskParameters(CT_OBJECT_ID plane, double origin[3], double normal[3], double axis[3]);
};
