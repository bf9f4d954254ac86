/*
 * Forwards parsing to the first driver accepting the file's extension; without one the result is
 * false and info stays untouched.
 */
#include "scenegraph/io/oxMaterialManager.h"

#include "system/oxStringUtils.h"

namespace ox {

bool oxMaterialManager::parseMaterialInfo(oxMaterialInfo* info, const std::string& fileName) const
{
    const oxCoreMaterialDriver* driver =
        getFirstLoadDriver(oxStringUtils::ExtractFileExtension(fileName), oxVariantMapImpl());
    return driver && driver->parseMaterialInfo(info, fileName);
}

} // namespace ox
