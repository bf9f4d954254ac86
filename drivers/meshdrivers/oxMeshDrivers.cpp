/*
 * Owns the library's mesh drivers and ties their life to a counted start and stop. The first start
 * builds the drivers into one static vector and lends raw pointers to the I/O manager; the last
 * stop takes those pointers back and then destroys the drivers. Each start therefore needs its own
 * matching stop. Both ends also work without an I/O manager, in which case nothing is registered.
 */
#include "drivers/meshdrivers/oxMeshDrivers.h"

#include "drivers/meshdrivers/DxfDriver.h"
#include "drivers/meshdrivers/StlMeshDriver.h"
#include "drivers/meshdrivers/SvgDriver.h"
#include "drivers/meshdrivers/oxCompressedFileStreamMeshDriver.h"
#include "drivers/meshdrivers/step/StepMeshDriver.h"

#include "scenegraph/io/oxIoManager.h"
#include "system/LibInitCounter.h"
#include "system/oxDirUtils.h"
#include "system/oxLog.h"

#include <memory>

namespace ox {

namespace {

LibInitCounter& counter()
{
    static LibInitCounter sCounter("mesh");
    return sCounter;
}

std::vector<std::unique_ptr<oxCoreMeshDriver>>& drivers()
{
    static std::vector<std::unique_ptr<oxCoreMeshDriver>> sDrivers;
    return sDrivers;
}

// Two folders a and b give "a","b": the separator closes one quote and opens the next, and the
// outer pair is added at the end. An empty list gives just a pair of quotes.
std::string quotedFolders(const std::vector<std::string>& folders)
{
    std::string joined;
    for (const std::string& folder : folders) {
        if (!joined.empty())
            joined += "\",\"";
        joined += folder;
    }
    return "\"" + joined + "\"";
}

} // namespace

void initializeOxMeshDrivers(const std::vector<std::string>& resourceFolders)
{
    if (!counter().incrementInitCounter())
        return;
    drivers().push_back(std::make_unique<oxCompressedFileStreamMeshDriver>());
    drivers().push_back(std::make_unique<StlMeshDriver>());
    drivers().push_back(std::make_unique<SvgDriver>());
    drivers().push_back(std::make_unique<DxfDriver>());

    // The first folder holding a schema that loads gives the STEP writer.
    std::unique_ptr<step::StepMeshDriver> stepDriver;
    for (const std::string& folder : resourceFolders) {
        if (stepDriver)
            break;
        const std::string path = folder + "/step/ap242_1_36_mim_lf.exp";
        if (!oxDirUtils::FileExistsUtf8(path))
            continue;
        stepDriver = std::make_unique<step::StepMeshDriver>(path);
        // A schema file that exists but does not load is dropped here, so the loop goes on to the
        // next folder instead of stopping at it.
        if (!stepDriver->isSchemaValid())
            stepDriver.reset();
    }
    if (stepDriver)
        drivers().push_back(std::move(stepDriver));
    else
        oxLogObject(oxLogType::WARNING, nullptr, oxLog::msInstance, nullptr)
            << "Fail to init step support from " << quotedFolders(resourceFolders);

    if (oxIoManager::msInstance)
        for (const auto& driver : drivers())
            oxIoManager::edit().editMeshManager().registerDriver(driver.get(), true);
}

void initializeOxMeshDrivers(const std::string& resourceFolder)
{
    initializeOxMeshDrivers(std::vector<std::string>{resourceFolder});
}

void terminateOxMeshDrivers()
{
    if (!counter().decrementInitCounter())
        return;
    // The manager was given raw pointers, so the drivers must be unregistered before clear deletes
    // them.
    for (const auto& driver : drivers())
        if (oxIoManager::msInstance)
            oxIoManager::edit().editMeshManager().unregisterDriver(driver.get());
    drivers().clear();
}

namespace oxMeshDrivers {
OX_DEFINE_VERSION_RECORD(3, 0, 0, 9799, 2020, 3)
} // namespace oxMeshDrivers

} // namespace ox
