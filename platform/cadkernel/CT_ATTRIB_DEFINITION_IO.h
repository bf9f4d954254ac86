#pragma once

#include "platform/cadkernel/CT_types.h"

// The fixed definitions of the attribute types: names and fields.
class OX_CADKERNEL_API CT_ATTRIB_DEFINITION_IO {
public:
    static CT_IO_ERROR AskAttributeDefinition(CT_ATTRIB_TYPE type, CT_STR& name, unsigned char& flags,
                                              unsigned short& fieldCount);
    // fieldType is CT_FIELD_INTEGER, CT_FIELD_DOUBLE or CT_FIELD_STRING.
    static CT_IO_ERROR AskFieldDefinition(CT_ATTRIB_TYPE type, int field, int& fieldType, CT_STR& name);
};
