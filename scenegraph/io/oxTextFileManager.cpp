/*
 * Reads and writes text files by trying the registered drivers from last to first until one
 * reports success.
 */
#include "scenegraph/io/oxTextFileManager.h"

#include "system/oxLog.h"

namespace ox {

// Drivers registered later refine earlier ones, so they are tried first.
bool oxTextFileManager::readTextFile(std::string& text, const std::string& fileName) const
{
    std::vector<oxCoreTextDriver*> drivers;
    getLoadDrivers(std::string(), drivers, true);
    for (auto it = drivers.rbegin(); it != drivers.rend(); ++it)
        if ((*it)->readTextFile(text, fileName))
            return true;
    oxLogObject(oxLogType::WARNING, "", oxLog::msInstance, nullptr) << "File cannot be opened : " << fileName;
    // A driver that failed may have left part of a text behind.
    text.clear();
    return false;
}

bool oxTextFileManager::saveTextFile(const std::string& text, const std::string& fileName) const
{
    std::vector<oxCoreTextDriver*> drivers;
    getSaveDrivers(std::string(), drivers, true);
    for (auto it = drivers.rbegin(); it != drivers.rend(); ++it)
        if ((*it)->saveTextFile(text, fileName))
            return true;
    // Unlike a failed read, a failed save logs nothing here, so the result is the caller's only
    // sign.
    return false;
}

} // namespace ox
