#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

namespace ox {

class oxFileStreamMeshDriver;
class oxObjMeshDriver;
class oxCoreTextDriver;

class LibInitCounter;

// Counted start-up and shut-down of the scene-graph library. Every client
// library calls the pair after initializeOxSystem; only the first initialise
// and the last terminate do the work. Not locked: call them from one thread.
OX_SCENEGRAPH_API void initializeOxSceneGraph();
OX_SCENEGRAPH_API void terminateOxSceneGraph();

// The library's start-up counter, named "scenegraph".
OX_SCENEGRAPH_API LibInitCounter& sceneGraphInitCounter();

// The drivers the library owns and registers itself; null while stopped.
OX_SCENEGRAPH_API oxFileStreamMeshDriver* sceneGraphFileStreamMeshDriver();
OX_SCENEGRAPH_API oxObjMeshDriver* sceneGraphObjMeshDriver();
OX_SCENEGRAPH_API oxCoreTextDriver* sceneGraphTextDriver();

} // namespace ox
