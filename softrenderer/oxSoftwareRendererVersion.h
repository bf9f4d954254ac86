#pragma once

#include "softrenderer/oxSoftwareRendererApi.h"

#include "system/oxVersionRecord.h"

namespace ox::oxSoftwareRenderer {

// Version numbers and texts of the software renderer library.
OX_DECLARE_VERSION_RECORD(OX_SOFTWARERENDERER_API);

} // namespace ox::oxSoftwareRenderer
