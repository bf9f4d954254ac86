#pragma once

#include "drivers/fbx/oxFBXApi.h"
#include "system/oxVersionRecord.h"

namespace ox {

class oxFBXMeshDriver;

// Counted start-up of the FBX driver library (counter "fbx"): the first
// call creates the driver and appends it to the mesh-driver registry, the
// last terminate removes and deletes it. Not locked: call from one thread,
// after the scene-graph library has started.
OX_FBX_API bool initializeFBXLibrary();
OX_FBX_API void terminateFBXLibrary();
// The library's driver; null while the library is stopped.
OX_FBX_API oxFBXMeshDriver* fbxLibraryDriver();

namespace oxFBX {
OX_DECLARE_VERSION_RECORD(OX_FBX_API);
} // namespace oxFBX

} // namespace ox
