#pragma once

#include "platform/cadkernel/CT_types.h"

// Any node of an attribute tree, branch or leaf.
class OX_CADKERNEL_API CT_HNODE_IO {
public:
    static CT_IO_ERROR AskTypeName(CT_OBJECT_ID node, CT_STR& typeName);
    // True for the type and for its subtypes, named by the type and "_" and more.
    static CT_LOGICAL IsOfType(CT_OBJECT_ID node, const CT_STR& typeName);
    // The field under which the node hangs in its branch; index is reserved.
    static CT_IO_ERROR AskFieldName(CT_OBJECT_ID node, CT_STR& fieldName, int index);
};
