#pragma once

#include "platform/cadkernel/CT_types.h"

class OX_CADKERNEL_API CT_BODY_IO {
public:
    static CT_IO_ERROR AskFaces(CT_OBJECT_ID body, CT_LIST_IO& faces);
    // kind is kept for the kernel's own use.
    static CT_IO_ERROR CreateFromShells(CT_OBJECT_ID& body, int kind, CT_LIST_IO& shells);
};
