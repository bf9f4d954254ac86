#pragma once

#include "drivers/openctm/oxOpenCTMApi.h"

#include "system/oxVersionRecord.h"

namespace ox {

// Registers the stream factories of oxCtmData and oxCtmGeometry on the first
// call; later calls only count. The library has no driver: OpenCTM meshes
// reach the system only inside scene streams.
OX_OPENCTM_API void initializeOxOpenCTM();
// The last call removes the factories, in the reverse order.
OX_OPENCTM_API void terminateOxOpenCTM();

namespace oxOpenCTM {
// Version numbers and texts of the OpenCTM geometry library.
OX_DECLARE_VERSION_RECORD(OX_OPENCTM_API);
} // namespace oxOpenCTM

} // namespace ox
