#include "drivers/txtdrivers/oxTxtDrivers.h"

#include "drivers/txtdrivers/oxMaterialDriver.h"

#include "scenegraph/io/oxIoManager.h"
#include "scenegraph/io/oxMaterialManager.h"
#include "system/LibInitCounter.h"

#include <memory>

namespace ox {

namespace {

std::unique_ptr<oxMaterialDriver> sMaterialDriver;

} // namespace

LibInitCounter& txtDriversInitCounter()
{
    static LibInitCounter sCounter("txt");
    return sCounter;
}

void initializeOxTxtDrivers()
{
    if (!txtDriversInitCounter().incrementInitCounter())
        return;
    sMaterialDriver = std::make_unique<oxMaterialDriver>();
    oxIoManager::edit().editMaterialManager().registerDriver(sMaterialDriver.get(), true);
}

void terminateOxTxtDrivers()
{
    if (!txtDriversInitCounter().decrementInitCounter())
        return;
    // The scene graph may have stopped first and taken its I/O manager along.
    if (oxIoManager::msInstance)
        oxIoManager::edit().editMaterialManager().unregisterDriver(sMaterialDriver.get());
    sMaterialDriver.reset();
}

} // namespace ox
