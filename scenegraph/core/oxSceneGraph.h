#pragma once

namespace ox {

class oxFileStreamMeshDriver;
class oxCoreTextDriver;

namespace impl {
class LibInitCounter;
}

// Counted start-up and shut-down of the scene-graph library. Every client
// library calls the pair after initializeOxSystem; only the first initialise
// and the last terminate do the work. Not locked: call them from one thread.
void initializeOxSceneGraph();
void terminateOxSceneGraph();

// The library's start-up counter, named "scenegraph".
impl::LibInitCounter& sceneGraphInitCounter();

// The drivers the library owns and registers itself; null while stopped.
oxFileStreamMeshDriver* sceneGraphFileStreamMeshDriver();
oxCoreTextDriver* sceneGraphTextDriver();

} // namespace ox
