#include "drivers/imgdrivers/oxImgDrivers.h"

#include "drivers/imgdrivers/oxDxtDriver.h"
#include "drivers/imgdrivers/oxImageIODriver.h"
#include "drivers/imgdrivers/oxImgCompressorDriver.h"

#include "scenegraph/io/oxIoManager.h"
#include "system/LibInitCounter.h"

#include <memory>
#include <vector>

namespace ox {

namespace {

// What this library created, in creation order, so that stopping removes
// exactly these drivers and no other library's.
struct Drivers {
    std::vector<std::unique_ptr<oxCoreImageIODriver>> files;
    std::vector<std::unique_ptr<oxCoreImageCompressorDriver>> compressors;
};

Drivers& drivers()
{
    static Drivers sDrivers;
    return sDrivers;
}

} // namespace

LibInitCounter& imgDriversInitCounter()
{
    static LibInitCounter sCounter("img");
    return sCounter;
}

void initializeOxImgDrivers()
{
    if (!imgDriversInitCounter().incrementInitCounter())
        return;
    Drivers& created = drivers();
    created.files.push_back(std::make_unique<oxImageIODriver>());
    created.compressors.push_back(std::make_unique<oxImgCompressorDriver>());
    created.compressors.push_back(std::make_unique<oxDxtDriver>());
    if (!oxIoManager::msInstance)
        return;
    oxIoManager::edit().editImageIOManager().registerDriver(created.files.front().get(), true);
    // The registry asks in registration order: DXT first, as the JPEG/PNG
    // compressor would never answer for its formats anyway.
    oxIoManager::edit().editImageCompressorManager().registerDriver(created.compressors[1].get(), true);
    oxIoManager::edit().editImageCompressorManager().registerDriver(created.compressors[0].get(), true);
}

void terminateOxImgDrivers()
{
    if (!imgDriversInitCounter().decrementInitCounter())
        return;
    Drivers& created = drivers();
    // The scene graph may have stopped first and taken its I/O manager along.
    if (oxIoManager::msInstance) {
        for (const auto& driver : created.files)
            oxIoManager::edit().editImageIOManager().unregisterDriver(driver.get());
        for (const auto& driver : created.compressors)
            oxIoManager::edit().editImageCompressorManager().unregisterDriver(driver.get());
    }
    created.files.clear();
    created.compressors.clear();
}

namespace oxImgDrivers {
OX_DEFINE_VERSION_RECORD(3, 0, 0, 9799, 2020, 3)
} // namespace oxImgDrivers

} // namespace ox
