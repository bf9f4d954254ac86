#pragma once

#include "platform/cadkernel/CT_types.h"

class OX_CADKERNEL_API CT_BODY_IO {
public:
    static CT_IO_ERROR AskFaces(CT_OBJECT_ID body, CT_LIST_IO& faces);
};
