#pragma once

#include "glview/oxGlViewApi.h"

#include "system/oxVariant.h"
#include "system/oxVersionRecord.h"

namespace ox {

class LibInitCounter;

// Counted start-up and shut-down of the view library, after the scene graph's;
// only the first initialise and the last terminate do the work. The first
// registers the camera frame type with Qt and starts the OpenCL probe; the
// last unregisters the library's Qt resources (registered when the library is
// loaded, and not again until it is loaded anew), releases the loader frames
// and stops the OpenCL probe. GUI thread only.
OX_GLVIEW_API void initializeOxGlView();
OX_GLVIEW_API void terminateOxGlView();

// The library's start-up counter, named "glview".
OX_GLVIEW_API LibInitCounter& glViewInitCounter();

// The system library's hardware report, then "OpenGL" (the context current on
// the calling thread), "Vulkan" and "OpenCL". A map already under "OpenGL" or
// "Vulkan" keeps its other keys; any other value there becomes a map.
OX_GLVIEW_API void GenerateHardwareReport(oxVariant::oxVariantMapImpl& report, bool extended);

// The same report in two steps, which together write what the whole does.
// The first (the system's sections and "OpenGL") takes milliseconds; the
// second ("Vulkan" and "OpenCL") loads and starts every installed driver,
// hundreds of milliseconds that a program may spend once its window is up.
OX_GLVIEW_API void GenerateContextHardwareReport(oxVariant::oxVariantMapImpl& report, bool extended);
OX_GLVIEW_API void AddComputeDevicesToHardwareReport(oxVariant::oxVariantMapImpl& report);

namespace oxGlView {
// Version numbers and texts of the view library.
OX_DECLARE_VERSION_RECORD(OX_GLVIEW_API);
} // namespace oxGlView

} // namespace ox
