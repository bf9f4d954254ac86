#pragma once

#include "platform/cadkernel/CT_types.h"

// Rebuilds the model in the form an output format needs before SaveFile.
// Configurations: "Evolution" for "Step"; "JtOpen" is not available.
class OX_CADKERNEL_API CT_CONVERT_IO {
public:
    static CT_IO_ERROR SetConvertConfiguration(const CT_STR& configuration, const CT_STR& format);
    static CT_IO_ERROR Convert(CT_OBJECT_ID root, CT_LOGICAL keepModel);
};
