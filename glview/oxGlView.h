#pragma once

#include "glview/oxGlViewApi.h"

namespace ox {

class LibInitCounter;

// Counted start-up and shut-down of the view library, after the scene graph's;
// only the first initialise and the last terminate do the work. GUI thread only.
OX_GLVIEW_API void initializeOxGlView();
OX_GLVIEW_API void terminateOxGlView();

// The library's start-up counter, named "glview".
OX_GLVIEW_API LibInitCounter& glViewInitCounter();

} // namespace ox
