#pragma once

#include "opencl/oxOpenCLApi.h"

namespace ox::opencl {

// Counted start and stop of the probe: the OpenCL run time ("libOpenCL.so.1",
// the ICD loader, or the library named before the first start) is loaded at
// the first HasOpenCLSupport after the first start, the last stop unloads
// it. A machine without it is no error: the probe then finds nothing.
OX_OPENCL_API void initializeOpenCLLibrary();
OX_OPENCL_API void finalizeOpenCLLibrary();
// True while the probe is started and its run time could be loaded; loads it
// at the first call of a start. Thread-safe.
OX_OPENCL_API bool HasOpenCLSupport();

} // namespace ox::opencl
