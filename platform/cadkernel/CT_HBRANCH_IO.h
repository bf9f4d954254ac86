#pragma once

#include "platform/cadkernel/CT_types.h"

class OX_CADKERNEL_API CT_HBRANCH_IO {
public:
    static CT_IO_ERROR AskNodesCount(CT_OBJECT_ID branch, unsigned& count);
    static CT_IO_ERROR AskIthNode(CT_OBJECT_ID branch, unsigned index, CT_OBJECT_ID& node);
    static CT_IO_ERROR AskIthFieldName(CT_OBJECT_ID branch, unsigned index, CT_STR& fieldName);
    // A new branch under parent (0: a free one); an annotation is a free
    // branch whose type name is its markup type, placed in a view.
    static CT_IO_ERROR Create(CT_OBJECT_ID parent, const CT_STR& fieldName, const CT_STR& typeName,
                              CT_OBJECT_ID& branch);
    static CT_IO_ERROR AddToView(CT_OBJECT_ID view, CT_OBJECT_ID annotation);
    static CT_IO_ERROR AddReferencedGeometry(CT_OBJECT_ID annotation, CT_OBJECT_ID object);
};
