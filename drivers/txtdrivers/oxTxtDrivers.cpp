/*
 * Starts and stops the library's three drivers under one counter. The start that the counter lets
 * through creates the drivers and registers them with the I/O manager's sub-managers; the matching
 * stop unregisters and deletes them.
 */
#include "drivers/txtdrivers/oxTxtDrivers.h"

#include "drivers/txtdrivers/oxIniDriver.h"
#include "drivers/txtdrivers/oxMaterialDriver.h"
#include "drivers/txtdrivers/oxQtTextFileDriver.h"

#include "scenegraph/io/oxIoManager.h"
#include "scenegraph/io/oxMaterialManager.h"
#include "system/LibInitCounter.h"

#include <memory>

namespace ox {

namespace {

// Owned here: the managers are handed raw pointers, so each object has to live until it is
// unregistered.
std::unique_ptr<oxQtTextFileDriver> sTextDriver;
std::unique_ptr<oxIniDriver> sIniDriver;
std::unique_ptr<oxMaterialDriver> sMaterialDriver;

} // namespace

LibInitCounter& txtDriversInitCounter()
{
    // Built on the first call, so the counter is ready even for a caller that runs during static
    // initialization.
    static LibInitCounter sCounter("txt");
    return sCounter;
}

void initializeOxTxtDrivers()
{
    if (!txtDriversInitCounter().incrementInitCounter())
        return;
    sTextDriver = std::make_unique<oxQtTextFileDriver>();
    sIniDriver = std::make_unique<oxIniDriver>();
    sMaterialDriver = std::make_unique<oxMaterialDriver>();
    oxIoManager& io = oxIoManager::edit();
    io.editTextFileManager().registerDriver(sTextDriver.get(), true);
    io.editIniFileManager().registerDriver(sIniDriver.get(), true);
    io.editMaterialManager().registerDriver(sMaterialDriver.get(), true);
}

void terminateOxTxtDrivers()
{
    if (!txtDriversInitCounter().decrementInitCounter())
        return;
    // The scene graph may have stopped first and taken its I/O manager along.
    if (oxIoManager::msInstance) {
        // Unregistering comes before the resets below, or the managers could be left with pointers
        // to deleted drivers.
        oxIoManager& io = oxIoManager::edit();
        io.editTextFileManager().unregisterDriver(sTextDriver.get());
        io.editIniFileManager().unregisterDriver(sIniDriver.get());
        io.editMaterialManager().unregisterDriver(sMaterialDriver.get());
    }
    sTextDriver.reset();
    sIniDriver.reset();
    sMaterialDriver.reset();
}

namespace oxTxtDrivers {
OX_DEFINE_VERSION_RECORD(3, 0, 0, 9799, 2020, 3)
} // namespace oxTxtDrivers

} // namespace ox
