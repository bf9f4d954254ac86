#pragma once

#include "platform/cadkernel/CT_types.h"

class OX_CADKERNEL_API CT_INSTANCE_IO {
public:
    enum TransformationMode : int { WHOLE = 0, ROTATION = 1, SCALE = 2, TRANSLATION = 3 };
    // 16 doubles, column-major; the mode chooses which part is written.
    static CT_IO_ERROR AskTransformation(CT_OBJECT_ID instance, double matrix[16], int mode);
    static CT_IO_ERROR AskChild(CT_OBJECT_ID instance, CT_OBJECT_ID& child);
    // A new placement of an existing component under parent.
    static CT_IO_ERROR Create(CT_OBJECT_ID& instance, CT_OBJECT_ID parent, CT_OBJECT_ID component,
                              const double matrix[16]);
};
