/*
 * Finds a shell's body and makes new shells from listed faces.
 */
#pragma once

#include "platform/cadkernel/CT_types.h"

class OX_CADKERNEL_API CT_SHELL_IO {
public:
    static CT_IO_ERROR AskBody(CT_OBJECT_ID shell, CT_OBJECT_ID& body);
    static CT_IO_ERROR Create(CT_OBJECT_ID& shell, CT_LIST_IO& faces);
};
