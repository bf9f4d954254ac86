/*
 * Loads the OpenCL run time on demand and hands out four of its query functions through global
 * pointers, which are null while no library is open. clewInit closes an earlier library first, so
 * it can be called again with another path.
 */
#include "platform/clew/clew.h"

#include <dlfcn.h>

clewGetPlatformIDsFn clewGetPlatformIDs = nullptr;
clewGetPlatformInfoFn clewGetPlatformInfo = nullptr;
clewGetDeviceIDsFn clewGetDeviceIDs = nullptr;
clewGetDeviceInfoFn clewGetDeviceInfo = nullptr;

namespace {

void* sLibrary = nullptr;

template <class Fn>
Fn bind(const char* name)
{
    return reinterpret_cast<Fn>(dlsym(sLibrary, name));
}

} // namespace

int clewInit(const char* libraryPath)
{
    clewExit();
    // RTLD_LOCAL: the run time's symbols must not stand in for another
    // library's, nor theirs for its.
    sLibrary = dlopen(libraryPath ? libraryPath : "libOpenCL.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!sLibrary)
        return CLEW_ERROR_OPEN_FAILED;
    // dlsym gives null for a name the library lacks.
    clewGetPlatformIDs = bind<clewGetPlatformIDsFn>("clGetPlatformIDs");
    clewGetPlatformInfo = bind<clewGetPlatformInfoFn>("clGetPlatformInfo");
    clewGetDeviceIDs = bind<clewGetDeviceIDsFn>("clGetDeviceIDs");
    clewGetDeviceInfo = bind<clewGetDeviceInfoFn>("clGetDeviceInfo");
    return CLEW_SUCCESS;
}

void clewExit()
{
    // Cleared before dlclose, since they point into the library's code; without an open library
    // this does no harm.
    clewGetPlatformIDs = nullptr;
    clewGetPlatformInfo = nullptr;
    clewGetDeviceIDs = nullptr;
    clewGetDeviceInfo = nullptr;
    if (sLibrary)
        dlclose(sLibrary);
    sLibrary = nullptr;
}

bool clewIsLoaded()
{
    return sLibrary != nullptr;
}
