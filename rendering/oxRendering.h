#pragma once

#include "rendering/oxRenderingApi.h"

namespace ox {

class LibInitCounter;

// Counted start-up and shut-down of the rendering library, after the scene
// graph's: the first initialise makes the library's stream types known to
// the scene graph and gives it the GPU load and delete requests of buffers,
// textures and cube textures; the last terminate removes the types again.
// Without the start-up the resource controller gets no GPU request and
// nothing is ever uploaded. Not locked: call the pair from one thread.
OX_RENDERING_API void initializeOxRendering();
OX_RENDERING_API void terminateOxRendering();

// The library's start-up counter, named "rendering".
OX_RENDERING_API LibInitCounter& renderingInitCounter();

} // namespace ox
