#include "scenegraph/io/oxIoManager.h"

#include "system/oxLog.h"

namespace ox {

std::unique_ptr<oxIoManager> oxIoManager::msInstance;

void oxIoManager::createInstance()
{
    // Replacing a live instance would orphan the drivers registered in it.
    if (msInstance) {
        oxLogObject(oxLogType::CRITICAL, "", oxLog::msInstance, nullptr)
            << "oxIoManager::createInstance : an instance exists already";
        return;
    }
    msInstance.reset(new oxIoManager);
}

void oxIoManager::destroyInstance()
{
    msInstance.reset();
}

} // namespace ox
