/*
 * Holds the one driver instance behind a start counter and lends the mesh manager a raw pointer to
 * it, which has to be unregistered before the instance is deleted.
 */
#include "drivers/fbx/oxFBX.h"

#include "drivers/fbx/oxFBXMeshDriver.h"
#include "scenegraph/io/oxIoManager.h"
#include "scenegraph/io/oxMeshManager.h"
#include "system/LibInitCounter.h"
#include "system/oxSystemUtils.h"

#include <memory>

namespace ox {

namespace {

LibInitCounter sInitCounter("fbx");
std::unique_ptr<oxFBXMeshDriver> sDriver;

} // namespace

bool initializeFBXLibrary()
{
    // A repeated start succeeds as well, since the driver already exists.
    if (!sInitCounter.incrementInitCounter())
        return true;
    sDriver = std::make_unique<oxFBXMeshDriver>();
    oxIoManager::edit().editMeshManager().registerDriver(sDriver.get(), true);
    RegisterThirdPartyLibVersionInfo("FbxSdk", "2019.5 Release (0)");
    return true;
}

void terminateFBXLibrary()
{
    if (!sInitCounter.decrementInitCounter())
        return;
    UnRegisterThirdPartyLibVersionInfo("FbxSdk");
    // If the manager is already gone there is no registry to leave, and only the driver is freed.
    if (sDriver && oxIoManager::msInstance)
        oxIoManager::edit().editMeshManager().unregisterDriver(sDriver.get());
    sDriver.reset();
}

oxFBXMeshDriver* fbxLibraryDriver()
{
    return sDriver.get();
}

namespace oxFBX {
OX_DEFINE_VERSION_RECORD(3, 0, 0, 9799, 2020, 3)
} // namespace oxFBX

} // namespace ox
