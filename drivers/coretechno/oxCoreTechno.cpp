/*
 * Loads the CAD kernel adapter from a shared library at run time, starts and stops its kernel, and
 * hands out the interface. One process-wide BridgeState holds the module, the interface, the
 * driver registered here and the start result. Initialisation is counted: the first
 * initializeCoreTechno does the work and the matching last terminateCoreTechno undoes it. The
 * start can be put off, in which case the first getCoreTechnoInterface call loads the library and
 * starts the kernel under a lock.
 */
#include "drivers/coretechno/oxCoreTechno.h"

#include "drivers/coretechno/oxCaoMeshDriver.h"
#include "drivers/coretechno/oxCoreTechnoInterface.h"
#include "drivers/coretechno/detail/oxCoreTechnoState.h"

#include "scenegraph/io/oxIoManager.h"
#include "system/LibInitCounter.h"
#include "system/oxDirUtils.h"
#include "system/oxStringUtils.h"

#include <dlfcn.h>

#include <atomic>
#include <mutex>
#include <utility>

namespace ox {

namespace {

constexpr const char* kImplementationFile = "liboxCoreTechnoImplementation.so";
constexpr const char* kEntryPoint = "getCoreTechnoImplementation";

struct BridgeState {
    void* module = nullptr;
    oxCoreTechnoInterface* ctInterface = nullptr;
    LibInitCounter counter{"ct"};
    oxCaoMeshDriver* ownDriver = nullptr;
    // Answer given to repeated initializeCoreTechno calls. After a deferred start it means just
    // that the library file exists, until the first use replaces it with the real outcome.
    bool startResult = false;
    // Set by a deferred start until the first use or anything that loads or
    // unloads the adapter itself.
    std::atomic<bool> deferred{false};
    std::mutex deferredMutex;
};

BridgeState& state()
{
    static BridgeState instance;
    return instance;
}

// Needs a loaded interface, so callers run it only after loadCoreTechnoInterface has succeeded.
bool startKernel()
{
    BridgeState& bridge = state();
    bridge.startResult = bridge.ctInterface->initializeKernel(oxDirUtils::GetTempFolderUtf8().c_str());
    return bridge.startResult;
}

void cancelDeferredStart()
{
    BridgeState& bridge = state();
    if (!bridge.deferred.load(std::memory_order_acquire))
        return;
    // Taking the lock waits for a first use that is already starting the kernel, so the caller
    // does not unload the adapter in the middle of it.
    const std::lock_guard<std::mutex> lock(bridge.deferredMutex);
    bridge.deferred.store(false, std::memory_order_release);
}

} // namespace

std::string getDefaultCoreTechnoImplementationPath()
{
    // Beside this library, whatever the working folder or the library path:
    // a kernel found by the search order could be anybody's.
    Dl_info info{};
    // The address of this very function makes dladdr report the library that contains it. With
    // that library in /opt/ox/lib, the result is /opt/ox/lib/liboxCoreTechnoImplementation.so.
    if (dladdr(reinterpret_cast<void*>(&getDefaultCoreTechnoImplementationPath), &info) == 0 || !info.dli_fname)
        return std::string();
    const std::string self = oxDirUtils::GetAbsolutePathUtf8(info.dli_fname);
    const std::string folder = oxStringUtils::ExtractFolder(self);
    return folder.empty() ? std::string() : folder + "/" + kImplementationFile;
}

bool loadCoreTechnoInterface(const std::string& libraryPath)
{
    BridgeState& bridge = state();
    // An adapter already in place is kept whatever path is given; switching to another one takes
    // reloadCoreTechnoInterface.
    if (bridge.module && bridge.ctInterface)
        return true;
    if (libraryPath.empty() || oxDirUtils::IsPathRelativeUtf8(libraryPath))
        return false;
    // Never unmapped (NODELETE): the kernel keeps static state that must
    // outlive a reload.
    void* module = dlopen(libraryPath.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!module)
        return false;
    bridge.module = module;
    using Entry = oxCoreTechnoInterface* (*)();
    auto entry = reinterpret_cast<Entry>(dlsym(module, kEntryPoint));
    if (!entry) {
        dlclose(module);
        bridge.module = nullptr;
        return false;
    }
    bridge.ctInterface = entry();
    return bridge.ctInterface != nullptr;
}

void unloadCoreTechnoInterface()
{
    // Must come first: with the flag still set, the next getCoreTechnoInterface call would load
    // the adapter again.
    cancelDeferredStart();
    BridgeState& bridge = state();
    if (bridge.ctInterface) {
        (void)bridge.ctInterface->shutdownKernel();
        // The bridge owns the interface. It is deleted before dlclose because its destructor is
        // code from that module.
        delete bridge.ctInterface;
        bridge.ctInterface = nullptr;
    }
    if (bridge.module) {
        dlclose(bridge.module);
        bridge.module = nullptr;
    }
}

bool reloadCoreTechnoInterface(const std::string& libraryPath)
{
    unloadCoreTechnoInterface();
    if (!loadCoreTechnoInterface(libraryPath))
        return false;
    return startKernel();
}

bool initializeCoreTechno(bool registerDriver, CoreTechnoStart start)
{
    BridgeState& bridge = state();
    // Later calls just raise the count; their arguments are ignored and they get the stored
    // result.
    if (!bridge.counter.incrementInitCounter())
        return bridge.startResult;
    bridge.startResult = false;
    bridge.ownDriver = nullptr;
    if (registerDriver) {
        bridge.ownDriver = new oxCaoMeshDriver;
        oxIoManager::msInstance->editMeshManager().registerDriver(bridge.ownDriver, true);
    }
    if (start == CoreTechnoStart::OnFirstUse) {
        const std::string path = getDefaultCoreTechnoImplementationPath();
        bridge.startResult = !path.empty() && oxDirUtils::FileExistsUtf8(path);
        bridge.deferred.store(bridge.startResult, std::memory_order_release);
        return bridge.startResult;
    }
    if (!loadCoreTechnoInterface(getDefaultCoreTechnoImplementationPath()))
        return false;
    return startKernel();
}

void terminateCoreTechno()
{
    BridgeState& bridge = state();
    if (!bridge.counter.decrementInitCounter())
        return;
    if (bridge.ownDriver) {
        // The manager has to let go of the driver before it is deleted, and both happen before the
        // adapter is unloaded.
        oxIoManager::msInstance->editMeshManager().unregisterDriver(bridge.ownDriver);
        delete bridge.ownDriver;
        bridge.ownDriver = nullptr;
    }
    unloadCoreTechnoInterface();
}

oxCoreTechnoInterface* getCoreTechnoInterface()
{
    BridgeState& bridge = state();
    if (bridge.deferred.load(std::memory_order_acquire)) {
        const std::lock_guard<std::mutex> lock(bridge.deferredMutex);
        // Another thread may have finished the start while this one waited for the lock. The load
        // below must not reach cancelDeferredStart, which would lock the same non-recursive mutex
        // again.
        if (bridge.deferred.load(std::memory_order_relaxed)) {
            bridge.startResult = loadCoreTechnoInterface(getDefaultCoreTechnoImplementationPath()) && startKernel();
            // Cleared after the load, so a thread that reads false also sees the finished
            // interface pointer. It is cleared after a failure too, so a failed first use is not
            // repeated by later calls.
            bridge.deferred.store(false, std::memory_order_release);
        }
    }
    return bridge.ctInterface;
}

// Swaps the pointer alone and leaves module, start result and deferred flag untouched. The caller
// becomes responsible for the returned interface, while the replacement is deleted by the next
// unload.
oxCoreTechnoInterface* impl::exchangeCoreTechnoInterface(oxCoreTechnoInterface* replacement)
{
    return std::exchange(state().ctInterface, replacement);
}

} // namespace ox
