#include "opencl/oxOpenCL.h"

#include "opencl/detail/oxCLRuntime.h"

#include "system/LibInitCounter.h"

#include <dlfcn.h>

namespace ox::opencl {

namespace {
LibInitCounter sInitCounter("cl");
} // namespace

namespace detail {

Runtime& runtime()
{
    static Runtime loaded;
    return loaded;
}

bool loadRuntime(const std::string& libraryName)
{
    unloadRuntime();
    void* library = dlopen(libraryName.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return false;
    Runtime& loaded = runtime();
    loaded.library = library;
    loaded.getPlatformIDs = reinterpret_cast<GetPlatformIDs>(dlsym(library, "clGetPlatformIDs"));
    loaded.getDeviceIDs = reinterpret_cast<GetDeviceIDs>(dlsym(library, "clGetDeviceIDs"));
    loaded.getDeviceInfo = reinterpret_cast<GetDeviceInfo>(dlsym(library, "clGetDeviceInfo"));
    loaded.getPlatformInfo = reinterpret_cast<GetPlatformInfo>(dlsym(library, "clGetPlatformInfo"));
    return true;
}

void unloadRuntime()
{
    Runtime& loaded = runtime();
    if (loaded.library)
        dlclose(loaded.library);
    loaded = Runtime{};
}

} // namespace detail

void initializeOpenCLLibrary()
{
    if (!sInitCounter.incrementInitCounter())
        return;
    detail::loadRuntime("libOpenCL.so.1");
}

void finalizeOpenCLLibrary()
{
    if (!sInitCounter.decrementInitCounter())
        return;
    detail::unloadRuntime();
}

bool HasOpenCLSupport()
{
    return detail::runtime().library != nullptr;
}

} // namespace ox::opencl
