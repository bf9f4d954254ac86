#pragma once

#include "platform/cadkernel/CT_types.h"

// Fields of the attribute that the last SearchAttribute made current.
class OX_CADKERNEL_API CT_CURRENT_ATTRIB_IO {
public:
    static CT_IO_ERROR AskIntField(int field, int& value);
    static CT_IO_ERROR AskDblField(int field, double& value);
    static CT_IO_ERROR AskStrField(int field, CT_STR& value);
    // Only fields of the attribute type's definition, with the defined type.
    static CT_IO_ERROR SetIntField(int field, int value);
    static CT_IO_ERROR SetDblField(int field, double value);
    static CT_IO_ERROR SetStrField(int field, const CT_STR& value);
};
