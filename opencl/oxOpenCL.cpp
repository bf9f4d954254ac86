#include "opencl/oxOpenCL.h"

#include "opencl/detail/oxCLRuntimeLibrary.h"

#include "platform/clew/clew.h"

#include "system/LibInitCounter.h"

#include <mutex>
#include <string>

namespace ox::opencl {

namespace {

LibInitCounter sInitCounter("cl");
// The run time opens at the first question asked after a start, not at the
// start: most processes that start the probe ask it nothing, and a
// viewer's start would otherwise load it while the graphics driver loads
// on another thread, each load waiting for the other's hold on the dynamic
// loader. The hardware report may ask from a thread of its own.
std::mutex sRuntimeMutex;
bool sStarted = false;
bool sRuntimeOpened = false;
bool sRuntimeLoaded = false;
std::string sStartedWith;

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
    const std::lock_guard<std::mutex> lock(sRuntimeMutex);
    sStartedWith = runtimeLibrary();
    sStarted = true;
}

void finalizeOpenCLLibrary()
{
    if (!sInitCounter.decrementInitCounter())
        return;
    const std::lock_guard<std::mutex> lock(sRuntimeMutex);
    if (sRuntimeLoaded)
        clewExit();
    sStarted = false;
    sRuntimeOpened = false;
    sRuntimeLoaded = false;
}

bool HasOpenCLSupport()
{
    const std::lock_guard<std::mutex> lock(sRuntimeMutex);
    if (sStarted && !sRuntimeOpened) {
        sRuntimeOpened = true;
        sRuntimeLoaded = clewInit(sStartedWith.empty() ? nullptr : sStartedWith.c_str()) == CLEW_SUCCESS;
    }
    return sRuntimeLoaded;
}

} // namespace ox::opencl
