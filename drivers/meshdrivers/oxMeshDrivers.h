#pragma once

#include "drivers/meshdrivers/oxMeshDriversApi.h"

#include "system/oxVersionRecord.h"

#include <string>
#include <vector>

namespace ox {

// Starts the library on the first call: creates the compressed scene stream,
// STL, SVG and DXF drivers, and the STEP writer when one of the resource
// folders holds its schema ("step/ap242_1_36_mim_lf.exp"), and appends them
// to the I/O manager's mesh drivers in that order. Later calls only count.
// Call it after the scene-graph library has started.
OX_MESHDRIVERS_API void initializeOxMeshDrivers(const std::vector<std::string>& resourceFolders);
OX_MESHDRIVERS_API void initializeOxMeshDrivers(const std::string& resourceFolder);
// The last call unregisters and deletes the drivers.
OX_MESHDRIVERS_API void terminateOxMeshDrivers();

namespace oxMeshDrivers {
// Version numbers and texts of the mesh-driver library.
OX_DECLARE_VERSION_RECORD(OX_MESHDRIVERS_API);
} // namespace oxMeshDrivers

} // namespace ox
