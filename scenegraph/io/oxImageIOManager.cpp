/*
 * Picks an image driver by file extension and forwards the load or save, giving false when none
 * matches. The refusal text is kept per thread, so parallel loads do not overwrite each other's
 * reason.
 */
#include "scenegraph/io/oxImageIOManager.h"

#include "system/oxStringUtils.h"

namespace ox {

namespace {

thread_local std::string tLastRefusal;

} // namespace

const std::string& oxImageIOManager::lastRefusal()
{
    return tLastRefusal;
}

void oxImageIOManager::setLastRefusal(const std::string& reason)
{
    tLastRefusal = reason;
}

bool oxImageIOManager::loadImage(oxPointer<oxImage>& out, const std::string& fileName, const std::string& imageName,
                                 oxImageFormatMode wantedMode) const
{
    // Cleared before the driver is looked up, so a missing driver does not leave an earlier load's
    // reason standing.
    tLastRefusal.clear();
    const oxCoreImageIODriver* driver =
        getFirstLoadDriver({nullptr, oxStringUtils::ExtractFileExtension(fileName)}, oxVariantMapImpl());
    return driver && driver->loadImage(out, fileName, imageName, wantedMode);
}

bool oxImageIOManager::saveImage(const oxImage& image, const std::string& fileName) const
{
    const oxCoreImageIODriver* driver =
        getFirstSaveDriver(oxStringUtils::ExtractFileExtension(fileName), oxVariantMapImpl());
    return driver && driver->saveImage(image, fileName);
}

} // namespace ox
