#pragma once

#include "drivers/vrml/oxVrmlDriverApi.h"

#include "system/oxVersionRecord.h"

namespace ox {

// Starts the library on the first call: one VRML driver is created and
// registered, appended, with the I/O manager's mesh drivers. Later calls
// only count.
OX_VRMLDRIVER_API void initializeVrmlMeshDrivers();
// The last call unregisters and deletes the driver.
OX_VRMLDRIVER_API void terminateVrmlMeshDrivers();

namespace oxVrmlDriver {
// Version numbers and texts of the VRML driver library.
OX_DECLARE_VERSION_RECORD(OX_VRMLDRIVER_API);
} // namespace oxVrmlDriver

} // namespace ox
