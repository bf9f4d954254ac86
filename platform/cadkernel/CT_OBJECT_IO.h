#pragma once

#include "platform/cadkernel/CT_types.h"

// Types and attributes of any kernel object.
class OX_CADKERNEL_API CT_OBJECT_IO {
public:
    // Exact types only: a part is no CT_COMPONENT_TYPE here.
    static CT_LOGICAL IsA(CT_OBJECT_ID id, CT_OBJECT_TYPE type);
    static CT_IO_ERROR AskType(CT_OBJECT_ID id, CT_OBJECT_TYPE& type);
    // Makes the index-th attribute of that type current (CT_CURRENT_ATTRIB_IO).
    static CT_IO_ERROR SearchAttribute(CT_OBJECT_ID id, CT_ATTRIB_TYPE type, unsigned index);
    static CT_IO_ERROR AskShowAttribute(CT_OBJECT_ID id, int& shown);
    // A new attribute of the type with its defined fields empty, made current.
    static CT_IO_ERROR AddAttribute(CT_OBJECT_ID id, CT_ATTRIB_TYPE type);
};
