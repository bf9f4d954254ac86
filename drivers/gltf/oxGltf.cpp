/*
 * Keeps the library's one glTF driver behind a counter of starts and stops: the first start
 * creates it and registers it with the I/O manager if there is one, and the last stop takes it
 * away again.
 */
#include "drivers/gltf/oxGltf.h"

#include "drivers/gltf/GltfMeshDriver.h"

#include "scenegraph/io/oxIoManager.h"
#include "system/LibInitCounter.h"

#include <memory>

namespace ox {

namespace {

LibInitCounter& counter()
{
    static LibInitCounter sCounter("gltf");
    return sCounter;
}

std::unique_ptr<GltfMeshDriver>& driver()
{
    static std::unique_ptr<GltfMeshDriver> sDriver;
    return sDriver;
}

} // namespace

void initializeGltfLibrary()
{
    if (!counter().incrementInitCounter())
        return;
    driver() = std::make_unique<GltfMeshDriver>();
    if (oxIoManager::msInstance)
        oxIoManager::edit().editMeshManager().registerDriver(driver().get(), true);
}

void terminateGltfLibrary()
{
    if (!counter().decrementInitCounter())
        return;
    // The manager was handed a bare pointer, so it lets go before the driver is deleted.
    if (oxIoManager::msInstance && driver())
        oxIoManager::edit().editMeshManager().unregisterDriver(driver().get());
    driver().reset();
}

namespace oxGltf {
OX_DEFINE_VERSION_RECORD(3, 0, 0, 9799, 2020, 3)
} // namespace oxGltf

} // namespace ox
