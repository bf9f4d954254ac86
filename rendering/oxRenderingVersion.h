#pragma once

#include "rendering/oxRenderingApi.h"

#include "system/oxVersionRecord.h"

namespace ox::oxRendering {

// Version numbers and texts of the rendering library.
OX_DECLARE_VERSION_RECORD(OX_RENDERING_API);

} // namespace ox::oxRendering
