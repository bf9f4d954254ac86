#pragma once

#include "platform/cadkernel/CT_types.h"

// Annotation views: a plane and the annotations lying in it.
class OX_CADKERNEL_API CT_VIEW_IO {
public:
    static CT_IO_ERROR AskPlane(CT_OBJECT_ID view, CT_OBJECT_ID& plane);
    static CT_IO_ERROR AskAnnotations(CT_OBJECT_ID view, CT_LIST_IO& annotations);
    // A new view of the component lying in the plane (origin, normal, axis).
    static CT_IO_ERROR Create(CT_OBJECT_ID component, const double origin[3], const double normal[3],
                              const double axis[3], CT_OBJECT_ID& view);
};
