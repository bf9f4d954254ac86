#pragma once

#include "platform/clew/clewApi.h"

#ifndef CL_TARGET_OPENCL_VERSION
#define CL_TARGET_OPENCL_VERSION 120
#endif
#include <CL/cl.h>

// A loader of the OpenCL run time opened at run time: nothing of OpenCL is
// linked, so a machine without it runs unchanged. Only the entry points the
// hardware report needs are bound.

using clewGetPlatformIDsFn = cl_int (*)(cl_uint, cl_platform_id*, cl_uint*);
using clewGetPlatformInfoFn = cl_int (*)(cl_platform_id, cl_platform_info, size_t, void*, size_t*);
using clewGetDeviceIDsFn = cl_int (*)(cl_platform_id, cl_device_type, cl_uint, cl_device_id*, cl_uint*);
using clewGetDeviceInfoFn = cl_int (*)(cl_device_id, cl_device_info, size_t, void*, size_t*);

// Null while nothing is loaded, and for an entry point the library lacks.
CLEW_API extern clewGetPlatformIDsFn clewGetPlatformIDs;
CLEW_API extern clewGetPlatformInfoFn clewGetPlatformInfo;
CLEW_API extern clewGetDeviceIDsFn clewGetDeviceIDs;
CLEW_API extern clewGetDeviceInfoFn clewGetDeviceInfo;

enum : int { CLEW_SUCCESS = 0, CLEW_ERROR_OPEN_FAILED = -1 };

// Opens the library (null: "libOpenCL.so.1", the ICD loader) and binds the
// entry points; a library loaded before is released first. CLEW_SUCCESS, or
// CLEW_ERROR_OPEN_FAILED with nothing loaded. Not thread-safe.
CLEW_API int clewInit(const char* libraryPath = nullptr);
// Releases the library and clears the entry points.
CLEW_API void clewExit();
// True while a library is loaded.
CLEW_API bool clewIsLoaded();
