#include "scenegraph/io/oxIoManager.h"

#include "system/oxLog.h"

namespace ox {

oxIoManager* oxIoManager::msInstance = nullptr;

void oxIoManager::createInstance()
{
    // Replacing a live instance would orphan the drivers registered in it.
    if (msInstance) {
        oxLogObject(oxLogType::CRITICAL, "", oxLog::msInstance, nullptr)
            << "oxIoManager::createInstance : an instance exists already";
        return;
    }
    msInstance = new oxIoManager;
}

void oxIoManager::destroyInstance()
{
    delete msInstance;
    msInstance = nullptr;
}

} // namespace ox
