/*
 * Reads and writes INI sections by asking the inherited registry for the first driver that accepts
 * the file's extension, with no options, and forwarding to it. No matching driver gives false,
 * just as a driver's own failure does.
 */
#include "scenegraph/io/oxIniFileManager.h"

#include "system/oxStringUtils.h"

namespace ox {

bool oxIniFileManager::readIniFile(oxIniSections& sections, const std::string& fileName) const
{
    const oxCoreIniDriver* driver =
        getFirstLoadDriver(oxStringUtils::ExtractFileExtension(fileName), oxVariantMapImpl());
    return driver && driver->readIniFile(sections, fileName);
}

bool oxIniFileManager::saveIniFile(const oxIniSections& sections, const std::string& fileName) const
{
    const oxCoreIniDriver* driver =
        getFirstSaveDriver(oxStringUtils::ExtractFileExtension(fileName), oxVariantMapImpl());
    return driver && driver->saveIniFile(sections, fileName);
}

} // namespace ox
