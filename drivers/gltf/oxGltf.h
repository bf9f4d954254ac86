#pragma once

#include "drivers/gltf/oxGltfApi.h"

#include "system/oxVersionRecord.h"

namespace ox {

// Starts the library on the first call: one glTF driver is created and
// appended to the I/O manager's mesh drivers. Later calls only count.
OX_GLTF_API void initializeGltfLibrary();
// The last call unregisters and deletes the driver.
OX_GLTF_API void terminateGltfLibrary();

namespace oxGltf {
// Version numbers and texts of the glTF driver library.
OX_DECLARE_VERSION_RECORD(OX_GLTF_API);
} // namespace oxGltf

} // namespace ox
