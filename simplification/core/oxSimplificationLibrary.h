#pragma once

#include "simplification/oxSimplificationApi.h"

namespace ox {

class LibInitCounter;

// Counted start-up and shut-down of the simplification library, after the
// scene graph's: the first initialise makes the instance counter metadata
// readable from scene streams, the last terminate forgets it again. Not
// locked: call the pair from one thread.
OX_SIMPLIFICATION_API void initializeOxSimplificationLibrary();
OX_SIMPLIFICATION_API void terminateOxSimplificationLibrary();

// The library's start-up counter, named "simplif".
OX_SIMPLIFICATION_API LibInitCounter& simplificationInitCounter();

} // namespace ox
