#include "opencl/oxOpenCL.h"

#include "opencl/detail/oxCLRuntimeLibrary.h"

#include "platform/clew/clew.h"

#include "system/LibInitCounter.h"

namespace ox::opencl {

namespace {

LibInitCounter sInitCounter("cl");
bool sRuntimeLoaded = false;

std::string& runtimeLibrary()
{
    static std::string path;
    return path;
}

} // namespace

void detail::setRuntimeLibrary(const std::string& path)
{
    runtimeLibrary() = path;
}

void initializeOpenCLLibrary()
{
    if (!sInitCounter.incrementInitCounter())
        return;
    const std::string& path = runtimeLibrary();
    if (clewInit(path.empty() ? nullptr : path.c_str()) == CLEW_SUCCESS)
        sRuntimeLoaded = true;
}

void finalizeOpenCLLibrary()
{
    if (!sInitCounter.decrementInitCounter())
        return;
    if (sRuntimeLoaded) {
        clewExit();
        sRuntimeLoaded = false;
    }
}

bool HasOpenCLSupport()
{
    return sRuntimeLoaded;
}

} // namespace ox::opencl
