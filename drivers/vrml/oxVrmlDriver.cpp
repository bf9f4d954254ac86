/*
 * Creates the VRML mesh driver on the first counted start, registers it with the I/O manager and
 * undoes both on the last stop. Counter and driver list are function-local statics, made at first
 * use. Each start needs a matching stop.
 */
#include "drivers/vrml/oxVrmlDriver.h"

#include "drivers/vrml/oxVrmlMeshDriver.h"

#include "scenegraph/io/oxIoManager.h"
#include "system/LibInitCounter.h"

#include <memory>
#include <vector>

namespace ox {

namespace {

LibInitCounter& counter()
{
    static LibInitCounter sCounter("vrml");
    return sCounter;
}

std::vector<std::unique_ptr<oxVrmlMeshDriver>>& drivers()
{
    static std::vector<std::unique_ptr<oxVrmlMeshDriver>> sDrivers;
    return sDrivers;
}

} // namespace

void initializeVrmlMeshDrivers()
{
    if (!counter().incrementInitCounter())
        return;
    drivers().push_back(std::make_unique<oxVrmlMeshDriver>());
    // Without an I/O manager the driver is created but stays unregistered.
    if (oxIoManager::msInstance)
        for (const auto& driver : drivers())
            oxIoManager::edit().editMeshManager().registerDriver(driver.get(), true);
}

void terminateVrmlMeshDrivers()
{
    if (!counter().decrementInitCounter())
        return;
    // Unregister before clear(): the manager was given raw pointers.
    for (const auto& driver : drivers())
        if (oxIoManager::msInstance)
            oxIoManager::edit().editMeshManager().unregisterDriver(driver.get());
    drivers().clear();
}

namespace oxVrmlDriver {
OX_DEFINE_VERSION_RECORD(3, 0, 0, 9799, 2020, 3)
} // namespace oxVrmlDriver

} // namespace ox
