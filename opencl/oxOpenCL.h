#pragma once

#include "opencl/oxOpenCLApi.h"

namespace ox::opencl {

// Counted start and stop of the probe: the first start loads the OpenCL run
// time ("libOpenCL.so.1", the ICD loader), the last stop unloads it. A
// machine without it is no error: the probe then finds nothing.
OX_OPENCL_API void initializeOpenCLLibrary();
OX_OPENCL_API void finalizeOpenCLLibrary();
// True while the run time is loaded.
OX_OPENCL_API bool HasOpenCLSupport();

} // namespace ox::opencl
