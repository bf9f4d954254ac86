#pragma once

#include "rendering/oxRenderingApi.h"

#include <cstdint>

// The OpenGL error queue, for any code of the system that talks to GL. Both
// run on the thread that holds the current context and never throw.
namespace oxGL {

// Drains the queue, reporting nothing.
OX_RENDERING_API void ClearErrors();

// True when the queue was empty. Otherwise drains it, writing one line to
// the standard error stream per error ("GL Error in file<file> at <line>:
// <name>"), and answers false. A null file name is written as empty.
OX_RENDERING_API bool CheckForErrors(const char* file, uint32_t line);

} // namespace oxGL
