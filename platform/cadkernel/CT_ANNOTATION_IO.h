#pragma once

#include "platform/cadkernel/CT_types.h"

// PMI annotations are attribute-tree branches whose type name is their markup
// type (CT_HNODE_IO); this class adds what they refer to.
class OX_CADKERNEL_API CT_ANNOTATION_IO {
public:
    static CT_IO_ERROR AskReferencedGeometry(CT_OBJECT_ID annotation, CT_LIST_IO& referenced);
};
