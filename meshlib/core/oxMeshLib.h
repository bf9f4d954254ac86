#pragma once

#include "meshlib/oxMeshLibApi.h"

namespace ox {

// Reference-counted start and stop of the mesh library: the first start
// lets scene streams create simplification geometries by their type name,
// the stop that balances it takes that away. Everything else in the library
// works without them. Called on one thread (the viewer's start and shut-down).
OX_MESHLIB_API void initializeOxMeshLibrary();
OX_MESHLIB_API void terminateOxMeshLibrary();

} // namespace ox
