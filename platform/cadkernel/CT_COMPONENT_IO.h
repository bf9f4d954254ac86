#pragma once

#include "platform/cadkernel/CT_types.h"

class OX_CADKERNEL_API CT_COMPONENT_IO {
public:
    static CT_IO_ERROR AskChildren(CT_OBJECT_ID component, CT_LIST_IO& children);
    static CT_IO_ERROR AskViews(CT_OBJECT_ID component, CT_LIST_IO& views);
    // A new component with the instance placing it under parent (0: the
    // model's root); the matrix is 16 doubles, translation in 12 to 14.
    static CT_IO_ERROR Create(CT_OBJECT_ID& component, CT_OBJECT_ID& instance, const double matrix[16],
                              CT_OBJECT_ID parent);
    // Bodies (or instances) become children of the component.
    static CT_IO_ERROR AddChildren(CT_OBJECT_ID component, CT_LIST_IO& children);
    // External files are resolved while reading: no component is ever unloaded.
    static CT_IO_ERROR AskExternalDefinition(CT_OBJECT_ID component, CT_STR& path, CT_STR& fileType);
    static CT_IO_ERROR LoadUnloadedComponent(CT_OBJECT_ID component, CT_FLAGS flags, int limit, const CT_STR& options,
                                             const CT_STR& path, const CT_STR& configuration);
};
