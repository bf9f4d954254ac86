#pragma once

#include "manipulation/ox3DManipulationApi.h"

namespace ox {

// Counted start-up and shut-down of the manipulator library: the first
// initialise registers the library's analyse function with the overlay pass,
// the last terminate removes it. Gizmo nodes and controllers work without the
// pair; only the overlay's analyse callback depends on it. Not locked: call
// the pair from the GUI thread.
OX_3DMANIPULATION_API void initialize3DManipulationLibrary();
OX_3DMANIPULATION_API void terminate3DManipulationLibrary();

} // namespace ox
